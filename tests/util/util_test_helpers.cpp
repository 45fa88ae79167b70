#include "util_test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <stdexcept>

namespace util_test {

namespace {

// The fatal paths end the process, so they run in death tests. The
// threadsafe style re-runs the test in a freshly started process instead of
// forking the current one, so a child never inherits half-written stdio
// buffers of the parent. The flag is set from an environment because
// GoogleTest's own flags are not yet constructed during static
// initialization.
class death_test_style : public ::testing::Environment {
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, test_support::death_test_style()); }
};

[[maybe_unused]] ::testing::Environment* const death_style =
    ::testing::AddGlobalTestEnvironment(new death_test_style);

}  // namespace

stream_ptr open_stream(const std::filesystem::path& path, const char* mode) {
    std::FILE* stream = std::fopen(path.string().c_str(), mode);
    if (stream == nullptr) throw std::runtime_error("cannot open " + path.string());
    return stream_ptr(stream);
}

stream_ptr temp_stream(const test_support::bytes& content) {
    std::FILE* stream = test_support::temporary_file();
    if (stream == nullptr) throw std::runtime_error("tmpfile failed");
    if (!content.empty() &&
        std::fwrite(content.data(), 1, content.size(), stream) != content.size())
        throw std::runtime_error("cannot fill temporary file");
    std::rewind(stream);
    return stream_ptr(stream);
}

test_support::bytes stream_contents(std::FILE* stream) {
    std::fflush(stream);
    const long position = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    const long size = std::ftell(stream);
    std::rewind(stream);
    test_support::bytes content(static_cast<std::size_t>(size));
    if (std::fread(content.data(), 1, content.size(), stream) != content.size())
        throw std::runtime_error("cannot read back temporary file");
    std::fseek(stream, position, SEEK_SET);
    return content;
}

std::string regex_escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string report_pattern(std::string_view source, std::string_view function,
                           std::string_view rest) {
    return "^" + regex_escape(source) + ":[0-9]+:" + regex_escape(function) + ":" +
           regex_escape(rest) + "\n$";
}

std::string eof_pattern(std::string_view source, std::string_view function,
                        std::string_view operation) {
    return report_pattern(source, function, std::string(operation) + ": unexpected EOF");
}

std::string errno_pattern(std::string_view source, std::string_view function,
                          std::string_view operation, int error, std::string_view prefix) {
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

namespace {

class regex_matcher : public testing::MatcherInterface<const std::string&> {
public:
    explicit regex_matcher(std::string pattern) : pattern_(std::move(pattern)), regex_(pattern_) {}
    bool MatchAndExplain(const std::string& text, testing::MatchResultListener*) const override {
        return std::regex_search(text, regex_);
    }
    void DescribeTo(std::ostream* os) const override { *os << "matches the regular expression " << pattern_; }

private:
    std::string pattern_;
    std::regex regex_;
};

}  // namespace

testing::Matcher<const std::string&> matching(const std::string& pattern) {
    return testing::MakeMatcher(new regex_matcher(pattern));
}

}  // namespace util_test
