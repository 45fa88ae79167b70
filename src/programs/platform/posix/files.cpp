#include "programs/platform/files.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

standard_streams keep_standard_descriptors_open() {
    standard_streams closed{false, false};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 0) closed.input_was_closed = true;
        if (fd == 1) closed.output_was_closed = true;
        // The lowest free descriptor is `fd` itself, since the ones below it
        // are open by now. If even /dev/null cannot be had, nothing better
        // can be done than to go on.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) close(opened);
    }
    return closed;
}

std::FILE* binary_standard_input() { return stdin; }

std::FILE* open_file_for_reading(const char* path) { return std::fopen(path, "rb"); }

std::FILE* open_file_for_writing(const char* path) { return std::fopen(path, "wb"); }
