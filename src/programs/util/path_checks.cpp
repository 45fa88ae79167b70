#include "programs/util/path_checks.h"

#include "programs/platform/file_identity.h"

// The identity from stat() (or the wide-character calls on Windows) rather
// than std::filesystem: the programs are linked static, and std::filesystem
// alone brought 1.7 MB of the C++ runtime's locale support into each of
// them, about 50 us of every start.

bool names_same_file(const char* input_path, const char* output_path) {
    file_identity input{};
    file_identity output{};
    // A path that cannot be looked up (missing, a dangling link) cannot be
    // the input.
    if (!identity_of_path(input_path, input) || !identity_of_path(output_path, output)) return false;
    // Devices, pipes and sockets are never "the same file" as anything: two
    // paths to one pipe name a stream, not contents that truncation destroys.
    const auto has_contents = [](const file_identity& f) { return f.regular || f.directory; };
    return has_contents(input) && has_contents(output) && same_file(input, output);
}

bool names_directory(const char* path) {
    file_identity identity{};
    return identity_of_path(path, identity) && identity.directory;
}
