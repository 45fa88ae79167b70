/*
 * Adapts std::regex to a GoogleTest matcher that accepts a match anywhere in the text.
 */
#include "gtest_support.h"

#include <ostream>
#include <regex>
#include <utility>

namespace test_support {

namespace {

class regex_matcher : public testing::MatcherInterface<const std::string&> {
public:
    // regex_ compiles from the member because the parameter is already moved from; pattern_ must
    // therefore stay declared before regex_.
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
    // MakeMatcher takes ownership of the new object.
    return testing::MakeMatcher(new regex_matcher(pattern));
}

}  // namespace test_support
