// Runs a program from one of several threads. A child made by fork() in a
// threaded process may only call async-signal-safe functions before exec,
// and a sanitizer's allocator can hang a child that allocates there;
// posix_spawn does no work of ours in the child. The pipes are close-on-exec,
// so a program started by one thread never holds another thread's pipe open.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

namespace differential {

// Like test_support::run_program (no shell, standard input from /dev/null,
// both output streams and the exit status collected).
test_support::program_result spawn_program(const std::vector<std::string>& argv);

}  // namespace differential
