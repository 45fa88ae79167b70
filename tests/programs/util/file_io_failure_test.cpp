// Fatal paths of the checked file functions. Each runs in a child process
// and must leave exactly one report line on standard error and exit with 1.
// A failed positioning is reported under the _seek function's own name; a
// short transfer under the name of the plain function that moved the bytes.
#include "programs/util/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest_support.h"

namespace {

using test_support::bytes;
using test_support::eof_pattern;
using test_support::errno_pattern;
using test_support::temp_stream;

struct reader {
    const char* name;  // of the plain function
    std::size_t width;
    void (*plain)(std::FILE*);
    void (*seek)(file_offset, std::FILE*);
};

const std::vector<reader> readers = {
    {"get_bytes", 5,
     [](std::FILE* s) { std::uint8_t b[5]; get_bytes(s, b, 5); },
     [](file_offset o, std::FILE* s) { std::uint8_t b[5]; get_bytes_seek(o, s, b, 5); }},
    {"get_64_be", 8, [](std::FILE* s) { get_64_be(s); },
     [](file_offset o, std::FILE* s) { get_64_be_seek(o, s); }},
    {"get_32_le", 4, [](std::FILE* s) { get_32_le(s); },
     [](file_offset o, std::FILE* s) { get_32_le_seek(o, s); }},
    {"get_32_be", 4, [](std::FILE* s) { get_32_be(s); },
     [](file_offset o, std::FILE* s) { get_32_be_seek(o, s); }},
    {"get_16_le", 2, [](std::FILE* s) { get_16_le(s); },
     [](file_offset o, std::FILE* s) { get_16_le_seek(o, s); }},
    {"get_16_be", 2, [](std::FILE* s) { get_16_be(s); },
     [](file_offset o, std::FILE* s) { get_16_be_seek(o, s); }},
    {"get_byte", 1, [](std::FILE* s) { get_byte(s); },
     [](file_offset o, std::FILE* s) { get_byte_seek(o, s); }},
};

struct writer {
    const char* name;  // of the plain function
    void (*plain)(std::FILE*);
    void (*seek)(file_offset, std::FILE*);
};

const std::uint8_t some_bytes[3] = {7, 8, 9};

const std::vector<writer> writers = {
    {"put_bytes", [](std::FILE* s) { put_bytes(s, some_bytes, 3); },
     [](file_offset o, std::FILE* s) { put_bytes_seek(o, s, some_bytes, 3); }},
    {"put_32_le", [](std::FILE* s) { put_32_le(0x01020304u, s); },
     [](file_offset o, std::FILE* s) { put_32_le_seek(0x01020304u, o, s); }},
    {"put_32_be", [](std::FILE* s) { put_32_be(0x01020304u, s); },
     [](file_offset o, std::FILE* s) { put_32_be_seek(0x01020304u, o, s); }},
    {"put_16_le", [](std::FILE* s) { put_16_le(258, s); },
     [](file_offset o, std::FILE* s) { put_16_le_seek(258, o, s); }},
    {"put_16_be", [](std::FILE* s) { put_16_be(258, s); },
     [](file_offset o, std::FILE* s) { put_16_be_seek(258, o, s); }},
    {"put_byte", [](std::FILE* s) { put_byte(0xAB, s); },
     [](file_offset o, std::FILE* s) { put_byte_seek(0xAB, o, s); }},
};

TEST(FileIoFailures, NegativeOffsetFailsPositioningUnderSeekName) {
    std::vector<std::pair<std::string, void (*)(file_offset, std::FILE*)>> seekers;
    for (const reader& r : readers) seekers.emplace_back(std::string(r.name) + "_seek", r.seek);
    for (const writer& w : writers) seekers.emplace_back(std::string(w.name) + "_seek", w.seek);
    ASSERT_EQ(seekers.size(), 13u);
    for (const auto& [name, seek] : seekers) {
        for (const file_offset offset : {file_offset{-1}, file_offset{-4096}}) {
            SCOPED_TRACE(name + " at " + std::to_string(offset));
            test_support::stream_ptr stream = temp_stream(bytes(16, 0x5A));
            EXPECT_EXIT(seek(offset, stream.get()), ::testing::ExitedWithCode(1),
                        test_support::matching(errno_pattern("file_io.cpp", name, "fseek", EINVAL)));
        }
    }
}

TEST(FileIoFailures, NegativeOffsetIsFatalEvenForZeroLength) {
    test_support::stream_ptr stream = temp_stream(bytes(16, 0x5A));
    std::uint8_t buffer[1] = {0};
    EXPECT_EXIT(put_bytes_seek(-1, stream.get(), buffer, 0), ::testing::ExitedWithCode(1),
                test_support::matching(errno_pattern("file_io.cpp", "put_bytes_seek", "fseek", EINVAL)));
    EXPECT_EXIT(get_bytes_seek(-1, stream.get(), buffer, 0), ::testing::ExitedWithCode(1),
                test_support::matching(errno_pattern("file_io.cpp", "get_bytes_seek", "fseek", EINVAL)));
}

TEST(FileIoFailures, ReadPastEndIsUnexpectedEofUnderPlainName) {
    for (const reader& r : readers) {
        SCOPED_TRACE(r.name);
        // One byte short of a whole value behind offset 3.
        const bytes content(3 + r.width - 1, 0x5A);
        const auto short_offset = static_cast<file_offset>(3);
        const auto end = static_cast<file_offset>(content.size());
        test_support::stream_ptr stream = temp_stream(content);
        const std::string expected = eof_pattern("file_io.cpp", r.name, "fread");

        ASSERT_EQ(std::fseek(stream.get(), short_offset, SEEK_SET), 0);
        EXPECT_EXIT(r.plain(stream.get()), ::testing::ExitedWithCode(1), test_support::matching(expected));
        for (const file_offset offset : {short_offset, end, end + 100}) {
            SCOPED_TRACE("_seek at " + std::to_string(offset));
            EXPECT_EXIT(r.seek(offset, stream.get()), ::testing::ExitedWithCode(1), test_support::matching(expected));
        }
    }
}

// A stream opened only for writing fails a read without reaching its end,
// so the report carries the system's text instead of "unexpected EOF".
TEST(FileIoFailures, ReadFromWriteOnlyStreamReportsSystemText) {
    test_support::scratch_dir dir;
    for (const reader& r : readers) {
        SCOPED_TRACE(r.name);
        test_support::stream_ptr stream = test_support::open_stream(dir / "out", "wb");
        const std::string expected = errno_pattern("file_io.cpp", r.name, "fread", EBADF, "fread");
        EXPECT_EXIT(r.plain(stream.get()), ::testing::ExitedWithCode(1), test_support::matching(expected));
        EXPECT_EXIT(r.seek(0, stream.get()), ::testing::ExitedWithCode(1), test_support::matching(expected));
    }
}

TEST(FileIoFailures, WriteToReadOnlyStreamReportsSystemTextUnderPlainName) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", bytes(16, 0x5A));
    for (const writer& w : writers) {
        SCOPED_TRACE(w.name);
        test_support::stream_ptr stream = test_support::open_stream(dir / "in", "rb");
        const std::string expected =
            errno_pattern("file_io.cpp", w.name, "fwrite", EBADF, "fwrite");
        EXPECT_EXIT(w.plain(stream.get()), ::testing::ExitedWithCode(1), test_support::matching(expected));
        EXPECT_EXIT(w.seek(4, stream.get()), ::testing::ExitedWithCode(1), test_support::matching(expected));
    }
}

}  // namespace
