// The parts of the runner that are the same on every system.
#include "process.h"

namespace test_support {

int default_time_limit_seconds() { return VORPACK_TEST_PROGRAM_TIME_LIMIT; }

program_result run_program(const std::vector<std::string>& argv) { return run_program(argv, run_options{}); }

bool under_emulator() { return launch_command({"x"}).size() > 1; }

}  // namespace test_support
