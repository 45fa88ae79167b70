/*
 * Each report writes one line to standard error, with the place and cause of a failure, and ends
 * the program with status 1, so control never returns to the caller.
 */
#include "util/report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Returns a pointer into `path`, not a copy: "src/util/report.cpp" gives "report.cpp".
const char* file_name_only(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

void report_check_failure(const char* message, const char* file, int line,
                          const char* function) {
    std::fprintf(stderr, "%s:%d:%s: %s\n", file_name_only(file), line, function, message);
    std::exit(1);
}

void report_call_failure(const char* operation, const char* file, int line,
                         const char* function) {
    // fprintf may itself change errno; the report is about the failed call.
    const int saved = errno;
    std::fprintf(stderr, "%s:%d:%s:%s: ", file_name_only(file), line, function, operation);
    std::fflush(stderr);
    errno = saved;
    // A null prefix prints the system's text alone, since the operation is already written.
    std::perror(nullptr);
    std::exit(1);
}

void report_stream_failure(const char* operation, std::FILE* stream, const char* file,
                           int line, const char* function) {
    const int saved = errno;
    std::fprintf(stderr, "%s:%d:%s:%s: ", file_name_only(file), line, function, operation);
    std::fflush(stderr);
    // Reaching the end of a file is no system error, so errno would name an unrelated cause.
    if (std::feof(stream)) {
        std::fputs("unexpected EOF\n", stderr);
    } else {
        errno = saved;
        // The operation appears twice, as in "fread: fread: Is a directory".
        std::perror(operation);
    }
    std::exit(1);
}
