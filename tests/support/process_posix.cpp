// Starting programs and making scratch directories on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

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

const char* death_test_style() { return std::string(VORPACK_TEST_LAUNCHER).empty() ? "threadsafe" : "fast"; }

program_result run_program(const std::vector<std::string>& argv) { return run_program(argv, run_options{}); }

program_result run_program(const std::vector<std::string>& argv, const run_options& options) {
    // posix_spawn, not fork: tests start programs from several threads, and
    // a child forked from a threaded process that allocates before exec can
    // hang on a lock another thread held (seen under qemu and sanitizers).
    // The pipes are close-on-exec, so a program started by one thread never
    // holds another thread's pipe open.
    const std::vector<std::string> command = launch_command(argv);
    int out_pipe[2];
    int err_pipe[2];
    int in_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (options.stdin_data != nullptr && pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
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
                                         O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : 0), 0644);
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
    if (spawned != 0) {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
            if (fd >= 0) close(fd);
        throw std::runtime_error("posix_spawn failed for " + command[0]);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    program_result result{0, {}, {}, 0};
    std::size_t fed = 0;
    if (options.stdin_data != nullptr) {
        close(in_pipe[0]);
        fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
        if (options.stdin_data->empty()) {
            close(in_pipe[1]);
            in_pipe[1] = -1;
        }
    }
    // A program that stops reading early must not stop the test.
    signal(SIGPIPE, SIG_IGN);
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0 || fds[2].fd >= 0) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const std::string& data = *options.stdin_data;
            const ssize_t put = write(fds[2].fd, data.data() + fed, data.size() - fed);
            if (put > 0) fed += static_cast<std::size_t>(put);
            if (put < 0 && errno != EAGAIN && errno != EINTR) fed = data.size();
            if (fed == data.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peak_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
