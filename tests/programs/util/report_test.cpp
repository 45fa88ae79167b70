// The three report facilities, called from helpers in this file: each report
// must name this file (without its directory), the line of the call and the
// bare name of the helper.
#include "programs/util/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gtest_support.h"

namespace {

// The facility captures the line of its own call, so the constant behind
// each helper records that line: two lines up.
[[noreturn]] void check_here() {
    report_check_failure("node count mismatch");
}
constexpr int check_here_line = __LINE__ - 2;

// Parameters must not leak into the reported name: it is the bare function
// name, not a signature.
[[noreturn]] void check_with_arguments(int, const char*) {
    report_check_failure("offset too large");
}
constexpr int check_with_arguments_line = __LINE__ - 2;

[[noreturn]] void call_here(int error) {
    errno = error;
    report_call_failure("fopen");
}
constexpr int call_here_line = __LINE__ - 2;

[[noreturn]] void stream_here(std::FILE* stream, int error) {
    errno = error;
    report_stream_failure("fwrite", stream);
}
constexpr int stream_here_line = __LINE__ - 2;

std::string exact(const std::string& line) { return "^" + test_support::regex_escape(line) + "$"; }

std::string place(const char* function, int line) {
    return "report_test.cpp:" + std::to_string(line) + ":" + function;
}

TEST(ReportFacilities, CheckFailureWritesPlaceAndMessage) {
    EXPECT_EXIT(check_here(), ::testing::ExitedWithCode(1),
                test_support::matching(exact(place("check_here", check_here_line) + ": node count mismatch\n")));
    EXPECT_EXIT(check_with_arguments(7, "x"), ::testing::ExitedWithCode(1),
                test_support::matching(exact(place("check_with_arguments", check_with_arguments_line) +
                      ": offset too large\n")));
}

TEST(ReportFacilities, CallFailureAppendsTextOfErrno) {
    // The text must be that of the errno at the time of the call, for
    // different error numbers alike.
    for (const int error : {ENOENT, ENOMEM, EACCES}) {
        SCOPED_TRACE(error);
        EXPECT_EXIT(call_here(error), ::testing::ExitedWithCode(1),
                    test_support::matching(exact(place("call_here", call_here_line) + ":fopen: " +
                          std::strerror(error) + "\n")));
    }
}

TEST(ReportFacilities, StreamFailureAtEndOfFileSaysUnexpectedEof) {
    test_support::stream_ptr stream = test_support::temp_stream({1, 2});
    char buffer[4];
    ASSERT_EQ(std::fread(buffer, 1, sizeof buffer, stream.get()), 2u);
    ASSERT_NE(std::feof(stream.get()), 0);
    // errno plays no part once the end-of-file indicator is set.
    EXPECT_EXIT(stream_here(stream.get(), EIO), ::testing::ExitedWithCode(1),
                test_support::matching(exact(place("stream_here", stream_here_line) + ":fwrite: unexpected EOF\n")));
}

TEST(ReportFacilities, StreamFailureBeforeEndOfFileRepeatsOperationAndErrnoText) {
    test_support::stream_ptr stream = test_support::temp_stream({1, 2});
    ASSERT_EQ(std::feof(stream.get()), 0);
    EXPECT_EXIT(stream_here(stream.get(), EIO), ::testing::ExitedWithCode(1),
                test_support::matching(exact(place("stream_here", stream_here_line) + ":fwrite: fwrite: " +
                      std::strerror(EIO) + "\n")));
}

// A report ends the process through exit(), not abort() or _exit(), so exit
// handlers still run after the report line.
void announce_exit() { std::fputs("exit handler ran\n", stderr); }

TEST(ReportFacilities, ReportsEndThroughNormalExit) {
    EXPECT_EXIT(
        {
            std::atexit(announce_exit);
            check_here();
        },
        ::testing::ExitedWithCode(1),
        test_support::matching(exact(place("check_here", check_here_line) + ": node count mismatch\nexit handler ran\n")));
    EXPECT_EXIT(
        {
            std::atexit(announce_exit);
            call_here(ENOENT);
        },
        ::testing::ExitedWithCode(1),
        test_support::matching(exact(place("call_here", call_here_line) + ":fopen: " + std::strerror(ENOENT) +
              "\nexit handler ran\n")));
}

}  // namespace
