// Helpers shared by the test programs: running a tool as a child process,
// scratch directories and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct program_result {
    int status;       // exit status, or 128 + signal number when killed
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    long peak_kib;    // the child's peak resident memory
};

// A FIFO whose other end the runner serves while the program runs (POSIX):
// it feeds `feed` into it and closes it, or collects into `collect` what the
// program writes there. The runner does this from its own loop, with no
// thread: under qemu-user a program is started by a real fork of the test,
// and a child forked while another thread of the test holds a lock (of the
// allocator, of the emulator) waits for it forever and never gets to exec.
struct fifo_peer {
    std::string path;                   // an existing FIFO
    const std::string* feed = nullptr;  // the program reads this, then the end
    std::string* collect = nullptr;     // or this gets what the program writes
};

// How long a program may run before the runner kills it (status 128 + 9,
// and a note on its standard error): longer than any program of the tests
// takes on a loaded machine under an emulator, and well within the time
// CTest gives the test, so that a hung program fails its own test.
int default_time_limit_seconds();

// How a program's standard streams are set up. By default standard input
// is /dev/null and both output streams are collected.
struct run_options {
    // Fed to standard input through a pipe, when set.
    const std::string* stdin_data = nullptr;
    // Opened as standard input (a regular file, a FIFO...), when not empty.
    std::string stdin_path;
    // Standard output goes to this file instead of being collected, when not
    // empty: opened for writing without emptying it, at its end with append.
    std::string stdout_path;
    bool stdout_append = false;
    // Descriptors left closed in the program: 0, 1 or 2.
    std::vector<int> closed;
    // FIFOs the runner serves (POSIX only).
    std::vector<fifo_peer> fifos;
    // Seconds before the program is killed.
    int time_limit_seconds = default_time_limit_seconds();
};

// Runs argv[0] with the given arguments (no shell), standard input from
// /dev/null, and collects both output streams and the exit status. Under an
// emulator (a cross build) the program runs through it.
program_result run_program(const std::vector<std::string>& argv);
program_result run_program(const std::vector<std::string>& argv, const run_options& options);

// The death test style to use: "threadsafe" (the test binary is started
// afresh for each death test) natively; "fast" (a fork) under a cross
// build's emulator, which cannot start the binary again by itself.
const char* death_test_style();

// The command that runs `argv` on this machine: itself, or with the cross
// build's emulator in front.
std::vector<std::string> launch_command(const std::vector<std::string>& argv);

using bytes = std::vector<std::uint8_t>;

// An anonymous file open for reading and writing, gone when closed: what
// std::tmpfile gives, except that Windows' C runtime makes that one in the
// root of the drive under a short name that parallel tests share.
std::FILE* temporary_file();

bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const bytes& content);
void write_file(const std::filesystem::path& path, const std::string& content);
bytes to_bytes(const std::string& text);
// The bytes as two hex digits each, separated by blanks: readable failure output.
std::string hex(const bytes& data);

// A fresh directory, removed with everything in it when the object goes.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Deterministic pseudo-random bytes (splitmix64), so failures reproduce.
class seeded_random {
public:
    explicit seeded_random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

private:
    std::uint64_t state_;
};

}  // namespace test_support
