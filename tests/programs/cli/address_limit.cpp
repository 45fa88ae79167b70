// address_limit BYTES program [arguments...]: runs the program with its
// address space limited to BYTES, so that an allocation larger than that
// fails on every machine, whatever memory and overcommit policy it has.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: address_limit BYTES program [arguments...]\n");
        return 127;
    }
    const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_AS, &bound) != 0) {
        std::perror("setrlimit");
        return 127;
    }
#ifdef VORPACK_TEST_LAUNCHER
    // A cross build's program runs through its emulator, which then lives
    // under the same limit.
    if (VORPACK_TEST_LAUNCHER[0] != '\0') {
        argv[1] = const_cast<char*>(VORPACK_TEST_LAUNCHER);
        execv(argv[1], argv + 1);
        std::perror("execv");
        return 127;
    }
#endif
    execv(argv[2], argv + 2);
    std::perror("execv");
    return 127;
}
