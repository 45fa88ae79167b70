// Starting programs and making scratch directories on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "files.h"
#include "process.h"

extern char** environ;

namespace test_support {

std::vector<std::string> launch_command(const std::vector<std::string>& argv) {
#ifdef VORPACK_TEST_LAUNCHER
    const std::string launcher = VORPACK_TEST_LAUNCHER;
#else
    const std::string launcher;
#endif
    if (launcher.empty()) return argv;
    std::vector<std::string> command{launcher};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

namespace {

long long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Descriptors of one run, all closed when the run ends, however it ends.
struct descriptors {
    std::vector<int> fds;
    int add(int fd) {
        if (fd < 0) {
            const int error = errno;
            close_all();
            errno = error;
            throw std::runtime_error(std::string("cannot open a descriptor for the program: ") + std::strerror(errno));
        }
        fds.push_back(fd);
        return fd;
    }
    void close_one(int& fd) {
        if (fd < 0) return;
        for (int& owned : fds)
            if (owned == fd) owned = -1;
        close(fd);
        fd = -1;
    }
    void close_all() {
        for (int& fd : fds)
            if (fd >= 0) close(fd);
        fds.clear();
    }
    ~descriptors() { close_all(); }
};

// One end the runner serves while the program runs: a pipe or FIFO it reads
// into `sink`, or one it writes `data` into.
struct served_end {
    int fd = -1;
    std::string* sink = nullptr;
    const std::string* data = nullptr;
    std::size_t fed = 0;
    const char* fifo = nullptr;  // a FIFO to feed whose write end is not open yet
};

// While a FIFO to feed has no reader, opening its write end fails; the
// runner tries again this often. Nothing waits on it but the program's own
// open of the FIFO, which the runner's next try ends.
constexpr int FIFO_RETRY_MS = 5;

}  // namespace

program_result run_program(const std::vector<std::string>& argv, const run_options& options) {
    // posix_spawn, not fork: natively a child forked from a threaded process
    // that allocates before exec can hang on a lock another thread held. The
    // pipes are close-on-exec, so a program started by one thread never
    // holds another thread's pipe open. Under qemu-user even posix_spawn is
    // a real fork of the emulator: no test may have another thread running
    // then, and this runner serves all of the program's pipes and FIFOs from
    // the calling thread.
    const std::vector<std::string> command = launch_command(argv);
    descriptors owned;
    int out_pipe[2];
    int err_pipe[2];
    int in_pipe[2] = {-1, -1};
    for (int* ends_of : {out_pipe, err_pipe, options.stdin_data != nullptr ? in_pipe : nullptr}) {
        if (ends_of == nullptr) continue;
        if (pipe2(ends_of, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        owned.add(ends_of[0]);
        owned.add(ends_of[1]);
    }

    std::vector<served_end> ends;
    ends.push_back({out_pipe[0], nullptr, nullptr, 0, nullptr});
    ends.push_back({err_pipe[0], nullptr, nullptr, 0, nullptr});
    if (options.stdin_data != nullptr) ends.push_back({in_pipe[1], nullptr, options.stdin_data, 0, nullptr});
    for (const fifo_peer& fifo : options.fifos) {
        if (fifo.feed != nullptr) {
            // Its write end opens once the program has opened the FIFO for
            // reading (until then the program waits for a writer in open).
            ends.push_back({-1, nullptr, fifo.feed, 0, fifo.path.c_str()});
        } else {
            // Opened without waiting for a writer, so that the program's
            // open for writing finds a reader and does not wait either. Poll
            // tells nothing on it until the program has opened it, and the
            // end once the program has closed it.
            ends.push_back({owned.add(open(fifo.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), fifo.collect,
                            nullptr, 0, nullptr});
        }
    }
    for (served_end& end : ends)
        if (end.data != nullptr && end.fd >= 0) fcntl(end.fd, F_SETFL, O_NONBLOCK);

    std::vector<char*> args;
    for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdin_data != nullptr)
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(),
                                         O_RDONLY, 0);
    if (options.stdout_path.empty())
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | O_NOCTTY | (options.stdout_append ? O_APPEND : 0), 0644);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // Nothing but 0, 1 and 2 stays open, so that a closed one is the lowest
    // free descriptor in the program.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#else
    for (int fd = 3; fd < 64; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
#endif
    for (int fd : options.closed) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("posix_spawn failed for " + command[0]);
    owned.close_one(out_pipe[1]);
    owned.close_one(err_pipe[1]);
    owned.close_one(in_pipe[0]);

    program_result result{0, {}, {}, 0, 0};
    ends[0].sink = &result.out;
    ends[1].sink = &result.err;
    // A program that stops reading early must not stop the test.
    signal(SIGPIPE, SIG_IGN);
    const long long deadline = monotonic_ms() + 1000LL * options.time_limit_seconds;
    bool killed = false;
    // The run goes on while the program holds its standard output or error
    // open, that is until it ends. What it left in a FIFO is taken after.
    const auto running = [&] { return ends[0].fd >= 0 || ends[1].fd >= 0; };
    while (running()) {
        bool retrying = false;
        for (served_end& end : ends) {
            if (end.fifo == nullptr) continue;
            const int fd = open(end.fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                end.fd = owned.add(fd);
                end.fifo = nullptr;
            } else if (errno == ENXIO || errno == EINTR) {
                retrying = true;
            } else {
                throw std::runtime_error("cannot open the FIFO " + std::string(end.fifo) + " for writing");
            }
        }
        for (served_end& end : ends)
            if (end.data != nullptr && end.fd >= 0 && end.fed == end.data->size()) owned.close_one(end.fd);

        std::vector<pollfd> fds;
        std::vector<served_end*> polled;
        for (served_end& end : ends) {
            if (end.fd < 0) continue;
            fds.push_back({end.fd, static_cast<short>(end.data != nullptr ? POLLOUT : POLLIN), 0});
            polled.push_back(&end);
        }
        const long long left = deadline - monotonic_ms();
        if (left <= 0) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        const int wait_ms = static_cast<int>(std::min<long long>(retrying ? FIFO_RETRY_MS : left, left));
        if (poll(fds.data(), fds.size(), wait_ms) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            served_end& end = *polled[i];
            if (fds[i].revents == 0) continue;
            if (end.data != nullptr) {
                const ssize_t put = write(end.fd, end.data->data() + end.fed, end.data->size() - end.fed);
                if (put > 0) end.fed += static_cast<std::size_t>(put);
                // The program closed its end: the rest is not wanted.
                if (put < 0 && errno != EAGAIN && errno != EINTR) end.fed = end.data->size();
                continue;
            }
            char buffer[65536];
            const ssize_t got = read(end.fd, buffer, sizeof buffer);
            if (got > 0)
                end.sink->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                owned.close_one(end.fd);
        }
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // The program has ended, and with it every write end it held: what is
    // left in a FIFO it wrote is all there is.
    for (served_end& end : ends) {
        if (end.fd < 0 || end.sink == nullptr || killed) continue;
        char buffer[65536];
        ssize_t got = 0;
        while ((got = read(end.fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0) end.sink->append(buffer, static_cast<std::size_t>(got));
    }
    owned.close_all();
    result.peak_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (killed)
        result.err += "\n[killed by the test after " + std::to_string(options.time_limit_seconds) + " s: " + argv[0] + "]\n";
    return result;
}

scratch_dir::scratch_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/lzh8-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

std::FILE* temporary_file() { return std::tmpfile(); }

}  // namespace test_support
