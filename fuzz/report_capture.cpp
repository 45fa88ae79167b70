// The decoders end the process on every failure. To run both on one input in
// one process, this file takes the place of the support library's report
// facilities at link time (the library member that defines them is then
// never pulled in): each builds the very line the real one prints and throws
// it to the caller instead of exiting.
#include "report_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "util/report.h"

namespace {

const char* file_name_only(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

std::string place(const char* file, int line, const char* function) {
    return std::string(file_name_only(file)) + ":" + std::to_string(line) + ":" + function + ":";
}

}  // namespace

void report_check_failure(const char* message, const char* file, int line, const char* function) {
    throw captured_report{place(file, line, function) + " " + message + "\n"};
}

void report_call_failure(const char* operation, const char* file, int line, const char* function) {
    const int saved = errno;
    // perror with no prefix prints the system's text alone.
    throw captured_report{place(file, line, function) + operation + ": " + std::strerror(saved) + "\n"};
}

void report_stream_failure(const char* operation, std::FILE* stream, const char* file, int line,
                           const char* function) {
    const int saved = errno;
    std::string text = place(file, line, function) + operation + ": ";
    if (std::feof(stream))
        text += "unexpected EOF\n";
    else
        text += std::string(operation) + ": " + std::strerror(saved) + "\n";
    throw captured_report{text};
}

void report_error(const lzh8_error& error) { throw captured_report{std::string(error.message) + "\n"}; }
