// Runs a fuzz target's entry point on files, without libFuzzer: every
// regular file named on the command line, or found (recursively, in name
// order) under a directory named there. A target reports a failure by
// aborting, so reaching the end means every input passed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "files.h"
#include "input_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    if (const char* missing = collect_input_files(argc - 1, argv + 1, inputs)) {
        std::fprintf(stderr, "%s: no such file or directory\n", missing);
        return 1;
    }
    for (const fs::path& path : inputs) {
        const test_support::bytes bytes = test_support::read_file(path);
        std::fprintf(stderr, "%s (%zu bytes)\n", path.string().c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs passed\n", inputs.size());
    return 0;
}
