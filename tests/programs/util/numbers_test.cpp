// read_long, the checked number conversion, and print_spaces.
#include "programs/util/numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "gtest_support.h"

namespace {

TEST(ReadLong, AcceptsWholeTextInAnyBase) {
    struct {
        std::string text;
        long expected;
    } const cases[] = {
        {"42", 42},       {"+42", 42},       {"0x2A", 42},     {"0X2a", 42},
        {"052", 42},      {"  42", 42},      {"\t\n 42", 42},  {"-1", -1},
        {"-0x10", -16},   {"0", 0},          {"00", 0},        {"-0", 0},
        // The conversion stops at once on the terminating NUL.
        {"", 0},
        {std::to_string(LONG_MAX), LONG_MAX},
        {std::to_string(LONG_MIN), LONG_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(read_long(c.text.c_str()), c.expected);
    }
}

TEST(ReadLong, RefusesTextWithAnythingAfterNumber) {
    const std::string expected =
        test_support::message_pattern("numbers.cpp", "read_long", "bad number format");
    // "08" and "0x" stop after the "0": 8 is no octal digit, and an "x"
    // without hexadecimal digits is not part of the number.
    for (const char* text : {"42 ", "4x", "   ", "08", "0x", "42\n", "1.5", "- 1", "0x2G"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        EXPECT_EXIT(read_long(text), ::testing::ExitedWithCode(1), test_support::matching(expected));
    }
}

TEST(ReadLong, RefusesOutOfRangeBeforeLookingAtFormat) {
    const std::string expected =
        test_support::errno_pattern("numbers.cpp", "read_long", "strtol", ERANGE);
    // One beyond each end of the range of long, whatever its width.
    const std::string above = std::to_string(static_cast<unsigned long>(LONG_MAX) + 1);
    const std::string below = "-" + above.substr(0, above.size() - 1) +
                              static_cast<char>(above.back() + 1);
    for (const std::string& text :
         {std::string("99999999999999999999"), std::string("-99999999999999999999"),
          std::string("0xFFFFFFFFFFFFFFFFFF"), above, below,
          std::string("99999999999999999999 "), std::string("99999999999999999999x")}) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EXIT(read_long(text.c_str()), ::testing::ExitedWithCode(1), test_support::matching(expected));
    }
}

TEST(ReadLong, RangeTestDoesNotSeeStaleErrno) {
    // A failure left over from earlier calls must not be taken for a range
    // error of this conversion.
    errno = ERANGE;
    EXPECT_EQ(read_long("7"), 7);
}

TEST(PrintSpaces, WritesCountBlanksEitherSign) {
    struct {
        int count;
        int written;
    } const cases[] = {{0, 0}, {1, 1}, {3, 3}, {-3, 3}, {-1, 1}, {40, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        test_support::stream_ptr stream = test_support::temp_stream({'x'});
        ASSERT_EQ(std::fseek(stream.get(), 0, SEEK_END), 0);
        EXPECT_EQ(print_spaces(stream.get(), c.count), c.written);
        test_support::bytes expected = {'x'};
        expected.insert(expected.end(), static_cast<std::size_t>(c.written), ' ');
        EXPECT_EQ(test_support::stream_contents(stream.get()), expected);
    }
}

TEST(PrintSpaces, PassesOutputErrorThrough) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows' C runtime writes to a stream opened for reading without failing";
#endif
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", std::string("abc"));
    test_support::stream_ptr stream = test_support::open_stream(dir / "in", "rb");
    EXPECT_LT(print_spaces(stream.get(), 3), 0);
}

}  // namespace
