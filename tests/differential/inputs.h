// Inputs for comparing the fast tools with the plain model: seeded families,
// each aimed at a place where a faster match search or parse could go wrong
// (runs, short periods, the window edges, the 258-byte cap, the end of the
// input), plus real files found on the machine when the tests run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace differential {

using test_support::bytes;

struct input_case {
    std::string name;
    bytes data;
};

// The names of all families, in a fixed order.
std::vector<std::string> input_family_names();

// Every input of one family. The same name always gives the same inputs,
// except for "files", which depends on what the machine holds.
std::vector<input_case> input_family(const std::string& name);

// A few inputs of every kind, small enough to run through programs.
std::vector<input_case> program_sized_inputs();

// Where a failing input or stream is kept for reproduction (a directory
// under the system's temporary directory, created on demand).
std::string save_for_reproduction(const std::string& name, const bytes& data);

}  // namespace differential
