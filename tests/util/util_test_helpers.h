// Helpers for the support library tests: stream handling and the patterns
// that the death tests match a fatal report against.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "test_support.h"

namespace util_test {

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using stream_ptr = std::unique_ptr<std::FILE, stream_closer>;

// Opens `path` with the stdio `mode`; the test fails when that is impossible.
stream_ptr open_stream(const std::filesystem::path& path, const char* mode);

// A read-write anonymous file holding `content`, positioned at its start.
stream_ptr temp_stream(const test_support::bytes& content = {});

// The whole content of `stream`; its position is left where it was.
test_support::bytes stream_contents(std::FILE* stream);

// A death test's expectation of what the process wrote: a search with the
// ECMAScript regular expression `pattern`. GoogleTest's own death-test
// patterns are POSIX extended ones on Linux and a far simpler syntax on
// Windows; this one is the same everywhere.
testing::Matcher<const std::string&> matching(const std::string& pattern);

// `text` with every POSIX extended regular expression operator escaped.
std::string regex_escape(std::string_view text);

// The whole standard error of a process that ended with one report from
// `source` (any line) in `function`, whose text after "function:" is `rest`.
std::string report_pattern(std::string_view source, std::string_view function,
                           std::string_view rest);

// The report of a short transfer that stopped at the end of the file.
std::string eof_pattern(std::string_view source, std::string_view function,
                        std::string_view operation);

// The report of a failed call or transfer, followed by the system's text
// for `error` (with `prefix` and ": " before it when not empty, as perror
// prints it).
std::string errno_pattern(std::string_view source, std::string_view function,
                          std::string_view operation, int error,
                          std::string_view prefix = {});

}  // namespace util_test
