#include "programs/util/path_checks.h"

#include <sys/stat.h>

#if defined(_WIN32)
#include "programs/util/windows_files.h"
#endif

// stat() rather than std::filesystem: the programs are linked static, and
// std::filesystem alone brought 1.7 MB of the C++ runtime's locale support
// into each of them, about 50 us of every start.

#if defined(_WIN32)

// Windows names files in UTF-16, and its C runtime's stat has no identity of
// a file: both come from the wide-character calls.
bool names_same_file(const char* input_path, const char* output_path) {
    file_identity input{};
    file_identity output{};
    if (!identity_of_path(input_path, input) || !identity_of_path(output_path, output)) return false;
    return input.volume == output.volume && input.index == output.index;
}

bool names_directory(const char* path) {
    file_identity identity{};
    return identity_of_path(path, identity) && identity.directory;
}

#else

namespace {

// Devices, pipes and sockets are never "the same file" as anything: two
// paths to one pipe name a stream, not contents that truncation destroys.
bool has_contents(const struct stat& status) { return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode); }

}  // namespace

bool names_same_file(const char* input_path, const char* output_path) {
    struct stat input;
    struct stat output;
    // A path that cannot be looked up (missing, a dangling link) cannot be
    // the input.
    if (stat(input_path, &input) != 0 || stat(output_path, &output) != 0) return false;
    if (!has_contents(input) || !has_contents(output)) return false;
    return input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

bool names_directory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

#endif
