#include "util/path_checks.h"

#include <filesystem>
#include <system_error>

bool names_same_file(const char* input_path, const char* output_path) {
    std::error_code error;
    // equivalent() reports an error when either path does not exist; a
    // missing output cannot be the input, so that is "not the same".
    const bool same = std::filesystem::equivalent(input_path, output_path, error);
    return !error && same;
}

bool names_directory(const char* path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}
