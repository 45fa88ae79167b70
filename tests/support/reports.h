// The report lines of the programs and of the support library,
// "file.cpp:LINE:function:text", as regular expressions (ECMAScript) for
// whole standard-error texts and report messages, and the search that
// applies them.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// Whether the ECMAScript regular expression `pattern` matches somewhere in
// `text`.
bool matches(const std::string& text, const std::string& pattern);

// `text` with every regular expression operator escaped.
std::string regex_escape(std::string_view text);

// One report from `source` (any line) in `function`, whose text after
// "function:" is `rest`, and nothing else.
std::string report_pattern(std::string_view source, std::string_view function, std::string_view rest);

// The report of a check with a message of the program's own ("function:
// message").
std::string message_pattern(std::string_view source, std::string_view function, std::string_view message);

// The report of a short transfer that stopped at the end of the file.
std::string eof_pattern(std::string_view source, std::string_view function, std::string_view operation);

// The report of a failed call or transfer, followed by the system's text
// for `error` (with `prefix` and ": " before it when not empty, as perror
// prints it). On Windows the system's text is its own: any text matches.
std::string errno_pattern(std::string_view source, std::string_view function, std::string_view operation, int error,
                          std::string_view prefix = {});

}  // namespace test_support
