#include "programs/util/report.h"

#include <cerrno>
#include <cstdlib>

#include "lib/common/error.h"

// The report is formatted by the codec's own failure records, so that a
// program and the library describe the same failure in the same words.

namespace {
report_handler installed = nullptr;
}  // namespace

void set_report_handler(report_handler handler) { installed = handler; }

void report_error(const lzh8_error& error) {
    if (installed != nullptr) installed(error);
    std::fprintf(stderr, "%s\n", error.message);
    std::exit(1);
}

void report_check_failure(const char* message, const char* file, int line, const char* function) {
    lzh8_error error;
    lzh8::fail_check(error, LZH8_E_INTERNAL, message, file, line, function);
    report_error(error);
}

void report_call_failure(const char* operation, const char* file, int line, const char* function) {
    const int saved = errno;
    lzh8_error error;
    lzh8::fail_call(error, LZH8_E_IO, operation, saved, file, line, function);
    report_error(error);
}

void report_stream_failure(const char* operation, std::FILE* stream, const char* file, int line,
                           const char* function) {
    const int saved = errno;
    lzh8_error error;
    lzh8::fail_stream(error, LZH8_E_IO, operation, std::feof(stream) != 0, saved, file, line, function);
    report_error(error);
}
