// The inputs a replay covers: every file named on the command line, and
// every regular file found (recursively, in name order) under a directory
// named there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

// Appends the inputs of paths[0..count-1] to `inputs`. Returns the first
// argument that names nothing, or nullptr when all of them exist.
inline const char* collect_input_files(int count, char** paths, std::vector<std::filesystem::path>& inputs) {
    namespace fs = std::filesystem;
    for (int i = 0; i < count; ++i) {
        const fs::path arg = paths[i];
        if (fs::is_directory(arg)) {
            std::vector<fs::path> found;
            for (const auto& entry : fs::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (fs::exists(arg)) {
            inputs.push_back(arg);
        } else {
            return paths[i];
        }
    }
    return nullptr;
}
