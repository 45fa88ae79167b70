// Running a tool as a child process: its standard streams set up as a test
// asks, both output streams and the exit status collected, a time limit.
// Under an emulator (a cross build) the tool runs through it.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct program_result {
    int status;       // exit status, or 128 + signal number when killed
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    long peak_kib;    // the child's peak resident memory
    int signal = 0;   // the signal that ended it (POSIX), or 0 when it exited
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

// The command that runs `argv` on this machine: itself, or with the cross
// build's emulator in front.
std::vector<std::string> launch_command(const std::vector<std::string>& argv);

// Whether the programs run through a cross build's emulator. Under
// qemu-user a program start is a real fork of the emulator, so no other
// thread of the test may run then; and the emulator keeps the guest's
// address space itself, beyond any limit set on it.
bool under_emulator();

}  // namespace test_support
