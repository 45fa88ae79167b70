// What the test programs share that needs GoogleTest. Every test program
// links it, with its main (test_main.cpp).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace test_support {

// A death test's expectation of what the process wrote: a search with the
// ECMAScript regular expression `pattern`. GoogleTest's own death-test
// patterns are POSIX extended ones on Linux and a far simpler syntax on
// Windows; this one is the same everywhere.
testing::Matcher<const std::string&> matching(const std::string& pattern);

// Names parameterized cases after the `name` field of their row.
struct row_name {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace test_support
