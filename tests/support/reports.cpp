#include "reports.h"

#include <cstring>
#include <regex>

namespace test_support {

bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

std::string regex_escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string report_pattern(std::string_view source, std::string_view function, std::string_view rest) {
    return "^" + regex_escape(source) + ":[0-9]+:" + regex_escape(function) + ":" + regex_escape(rest) + "\n$";
}

std::string message_pattern(std::string_view source, std::string_view function, std::string_view message) {
    return report_pattern(source, function, " " + std::string(message));
}

std::string eof_pattern(std::string_view source, std::string_view function, std::string_view operation) {
    return report_pattern(source, function, std::string(operation) + ": unexpected EOF");
}

std::string errno_pattern(std::string_view source, std::string_view function, std::string_view operation, int error,
                          std::string_view prefix) {
    std::string rest = std::string(operation) + ": ";
    if (!prefix.empty()) rest += std::string(prefix) + ": ";
#if defined(_WIN32)
    // Windows' C runtime fails these calls with error numbers of its own,
    // or with none: the place, the call and the form are the same, the
    // system's text is the system's.
    (void)error;
    return "^" + regex_escape(source) + ":[0-9]+:" + regex_escape(function) + ":" + regex_escape(rest) + ".*\n$";
#else
    rest += std::strerror(error);
    return report_pattern(source, function, rest);
#endif
}

}  // namespace test_support
