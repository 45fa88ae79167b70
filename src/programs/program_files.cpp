#include "programs/program_files.h"

#include <cerrno>
#include <cstring>

#include "programs/util/path_checks.h"
#include "programs/util/stream_info.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "programs/util/windows_files.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

standard_streams keep_standard_descriptors_open() {
    standard_streams closed{false, false};
#if defined(_WIN32)
    // Windows opens them in text mode, which would end every line of a
    // report or of the usage with 0x0D 0x0A; the programs write the same
    // bytes everywhere. (A closed standard stream is not a hazard there: the
    // C runtime never gives its descriptor to another file.)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 0) closed.input_was_closed = true;
        if (fd == 1) closed.output_was_closed = true;
        // The lowest free descriptor is `fd` itself, since the ones below it
        // are open by now. If even /dev/null cannot be had, nothing better
        // can be done than to go on.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) close(opened);
    }
#endif
    return closed;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
#if defined(_WIN32)
    std::vector<std::string> arguments = utf8_arguments();
    if (static_cast<int>(arguments.size()) == argc) return arguments;
#endif
    return std::vector<std::string>(argv, argv + argc);
}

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

#if defined(_WIN32)
// Standard input starts in text mode, which would end a read at 0x1A and
// drop every 0x0D before a 0x0A (standard output is binary from the start);
// and a narrow path reaches only the names of the ANSI code page: the wide
// call takes any.
std::FILE* open_input(const char* path, const standard_streams& standard) {
    if (names_standard_stream(path)) {
        _setmode(_fileno(stdin), _O_BINARY);
        return standard_stream(stdin, standard.input_was_closed);
    }
    return _wfopen(wide_path(path).c_str(), L"rb");
}

std::FILE* open_output(const char* path, const standard_streams& standard) {
    if (names_standard_stream(path)) return standard_stream(stdout, standard.output_was_closed);
    return _wfopen(wide_path(path).c_str(), L"wb");
}
#else
std::FILE* open_input(const char* path, const standard_streams& standard) {
    if (names_standard_stream(path)) return standard_stream(stdin, standard.input_was_closed);
    return std::fopen(path, "rb");
}

std::FILE* open_output(const char* path, const standard_streams& standard) {
    if (names_standard_stream(path)) return standard_stream(stdout, standard.output_was_closed);
    return std::fopen(path, "wb");
}
#endif

bool output_would_overwrite_input(const char* input_path, std::FILE* input, const char* output_path) {
    if (names_standard_stream(output_path)) return streams_share_regular_file(input, stdout);
    if (names_standard_stream(input_path)) return stream_is_regular_file_at(input, output_path);
    return names_same_file(input_path, output_path);
}
