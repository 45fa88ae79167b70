// What the programs ask of the system to reach their files: files opened by
// name carry their bytes unchanged and an output starts empty; names beyond
// ASCII are reached; the arguments come as given; and a closed standard
// descriptor is noticed and filled, so that no file the program opens lands
// on it.
#include "programs/platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "gtest_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;

// Every byte a text mode would change: CR LF, a lone LF, and 0x1A, which
// ends a text read on Windows.
const bytes BINARY = {0x0D, 0x0A, 0x0A, 0x1A, 0x00, 0xFF, 0x0D};

bytes read_all(std::FILE* stream) {
    bytes data;
    int c;
    while ((c = std::fgetc(stream)) != EOF) data.push_back(static_cast<std::uint8_t>(c));
    return data;
}

TEST(OpenFile, ReadsAndEmptiesFilesByteForByte) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", BINARY);
    std::FILE* in = open_file_for_reading((dir / "in").string().c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_all(in), BINARY);
    std::fclose(in);

    test_support::write_file(dir / "out", std::string("what was there before, longer than what comes"));
    std::FILE* out = open_file_for_writing((dir / "out").string().c_str());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(BINARY.data(), 1, BINARY.size(), out), BINARY.size());
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_EQ(test_support::read_file(dir / "out"), BINARY);

    std::FILE* created = open_file_for_writing((dir / "new").string().c_str());
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_TRUE(fs::is_regular_file(dir / "new"));
    EXPECT_EQ(fs::file_size(dir / "new"), 0u);
}

TEST(OpenFile, FailsWithTheSystemsReason) {
    test_support::scratch_dir dir;
    errno = 0;
    EXPECT_EQ(open_file_for_reading((dir / "missing").string().c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(open_file_for_writing((dir / "missing" / "out").string().c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The programs hold paths as UTF-8; on Windows a narrow fopen would reach
// only the names of the ANSI code page.
TEST(OpenFile, ReachesNamesBeyondAscii) {
    test_support::scratch_dir dir;
    const std::string name = "caf\xC3\xA9-\xE2\x82\xAC-\xF0\x9F\x93\xA6";
    const std::u8string dir_text = dir.path().u8string();
    const std::string path = std::string(dir_text.begin(), dir_text.end()) + "/" + name;
    std::FILE* out = open_file_for_writing(path.c_str());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(BINARY.data(), 1, BINARY.size(), out), BINARY.size());
    ASSERT_EQ(std::fclose(out), 0);
    const fs::path expected = dir.path() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
    EXPECT_TRUE(fs::is_regular_file(expected));
    std::FILE* in = open_file_for_reading(path.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_all(in), BINARY);
    std::fclose(in);
}

TEST(ProgramArguments, AreTheCommandLinesArguments) {
#if defined(_WIN32)
    // From the wide command line, which the C runtime split into __argv as
    // well; argv[0] may be spelled otherwise, the arguments may not.
    const std::vector<std::string> arguments = program_arguments(__argc, __argv);
    ASSERT_EQ(arguments.size(), static_cast<std::size_t>(__argc));
    for (int i = 1; i < __argc; ++i) EXPECT_EQ(arguments[static_cast<std::size_t>(i)], __argv[i]);
#else
    std::string words[] = {"vorpack", "-", "caf\xC3\xA9", ""};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    EXPECT_EQ(program_arguments(4, argv), (std::vector<std::string>{"vorpack", "-", "caf\xC3\xA9", ""}));
    EXPECT_EQ(program_arguments(1, argv), (std::vector<std::string>{"vorpack"}));
#endif
}

#if defined(_WIN32)
// Windows starts the standard streams in text mode; what the programs write
// and read through them must be the bytes themselves.
TEST(StandardDescriptors, CarryBytesUnchanged) {
    const standard_streams closed = keep_standard_descriptors_open();
    EXPECT_FALSE(closed.input_was_closed);
    EXPECT_FALSE(closed.output_was_closed);
    // _setmode gives the mode it replaces.
    EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
    EXPECT_EQ(_setmode(_fileno(stderr), _O_BINARY), _O_BINARY);
    _setmode(_fileno(stdin), _O_TEXT);
    EXPECT_EQ(binary_standard_input(), stdin);
    EXPECT_EQ(_setmode(_fileno(stdin), _O_BINARY), _O_BINARY);
}
#else
// What a child finds after closing `closed_fds` and keeping the standard
// descriptors open: its exit status is 0 when each of 0, 1 and 2 is open
// again (0 for reading, 1 and 2 for writing, those closed on /dev/null) and
// the function told exactly which of 0 and 1 were closed; else the number
// of the first check that failed.
[[noreturn]] void close_and_keep_open(const std::vector<int>& closed_fds, bool input_closed, bool output_closed) {
    for (const int fd : closed_fds) close(fd);
    const standard_streams closed = keep_standard_descriptors_open();
    if (closed.input_was_closed != input_closed) std::_Exit(2);
    if (closed.output_was_closed != output_closed) std::_Exit(3);
    for (int fd = 0; fd <= 2; ++fd) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags == -1) std::_Exit(10 + fd);
        const int wanted = fd == 0 ? O_RDONLY : O_WRONLY;
        bool reopened = false;
        for (const int c : closed_fds) reopened = reopened || c == fd;
        if (reopened && (flags & O_ACCMODE) != wanted) std::_Exit(20 + fd);
    }
    std::_Exit(0);
}

TEST(StandardDescriptorsDeathTest, ClosedOnesAreNoticedAndFilled) {
    struct closed_case {
        std::vector<int> fds;
        bool input_closed;
        bool output_closed;
    };
    const std::vector<closed_case> cases = {
        {{}, false, false},
        {{0}, true, false},
        {{1}, false, true},
        {{2}, false, false},
        {{0, 1}, true, true},
        {{1, 2}, false, true},
        {{0, 1, 2}, true, true},
    };
    for (const closed_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.fds));
        EXPECT_EXIT(close_and_keep_open(c.fds, c.input_closed, c.output_closed), testing::ExitedWithCode(0), "");
    }
    EXPECT_EQ(binary_standard_input(), stdin);
}
#endif

}  // namespace
