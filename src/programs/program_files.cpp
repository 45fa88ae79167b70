#include "programs/program_files.h"

#include <cerrno>
#include <cstring>

#include "programs/platform/stream_info.h"
#include "programs/util/path_checks.h"

bool names_standard_stream(const char* path) { return std::strcmp(path, "-") == 0; }

namespace {

// The standard stream "-" names, or null with errno EBADF, as a read or
// write on the descriptor would have failed had it been left closed.
std::FILE* standard_stream(std::FILE* stream, bool was_closed) {
    if (!was_closed) return stream;
    errno = EBADF;
    return nullptr;
}

}  // namespace

std::FILE* open_input(const char* path, const standard_streams& standard) {
    if (names_standard_stream(path)) return standard_stream(binary_standard_input(), standard.input_was_closed);
    return open_file_for_reading(path);
}

std::FILE* open_output(const char* path, const standard_streams& standard) {
    if (names_standard_stream(path)) return standard_stream(stdout, standard.output_was_closed);
    return open_file_for_writing(path);
}

bool output_would_overwrite_input(const char* input_path, std::FILE* input, const char* output_path) {
    if (names_standard_stream(output_path)) return streams_share_regular_file(input, stdout);
    if (names_standard_stream(input_path)) return stream_is_regular_file_at(input, output_path);
    return names_same_file(input_path, output_path);
}
