#include "programs/program_files.h"

#include <cerrno>
#include <cstring>

#include "programs/util/path_checks.h"
#include "programs/util/stream_info.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

void keep_standard_descriptors_open() {
#if !defined(_WIN32)
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is `fd` itself, since the ones below it
        // are open by now. If even /dev/null cannot be had, nothing better
        // can be done than to go on.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) close(opened);
    }
#endif
}

bool names_standard_stream(const char* path) { return std::strcmp(path, "-") == 0; }

std::FILE* open_input(const char* path) {
    if (names_standard_stream(path)) return stdin;
    return std::fopen(path, "rb");
}

std::FILE* open_output(const char* path) {
    if (names_standard_stream(path)) return stdout;
    return std::fopen(path, "wb");
}

bool output_would_overwrite_input(const char* input_path, std::FILE* input, const char* output_path) {
    if (names_standard_stream(output_path)) return streams_share_regular_file(input, stdout);
    if (names_standard_stream(input_path)) return stream_is_regular_file_at(input, output_path);
    return names_same_file(input_path, output_path);
}
