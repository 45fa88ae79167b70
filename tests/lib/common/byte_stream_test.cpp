// The checked transfers over memory describe every failure exactly as they
// do over a file with the same bytes: the C API and the programs give one
// report for one failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/common/byte_stream.h"
#include "lib/common/error.h"
#include "lib/common/file_io.h"
#include "test_support.h"
#include "programs/util/file_stream.h"

namespace {

using test_support::bytes;

// Everything a caller can observe of one call. The message is copied into a string, so two
// outcomes compare by text and outlive the error object they came from.
struct outcome {
    bool ok;
    int code;
    std::string message;
    std::uint64_t value;
};

using read_call = std::function<bool(lzh8::byte_stream&, std::uint64_t&, lzh8_error&)>;

// Runs one call with a cleared error and a zero value, so nothing from an earlier call can show up
// in the outcome.
outcome run(lzh8::byte_stream& stream, const read_call& call) {
    lzh8_error error;
    lzh8::clear_error(error);
    std::uint64_t value = 0;
    const bool ok = call(stream, value, error);
    return {ok, error.code, error.message, value};
}

// Wraps a getter of any width as a read_call, so that one table can hold them all. The offset is
// bound here, and the result is widened to 64 bits.
template <typename T>
read_call reader(bool (*get)(lzh8::file_offset, lzh8::byte_stream&, T&, lzh8_error&), lzh8::file_offset offset) {
    // Captured by value, because the closure is called after reader has returned.
    return [get, offset](lzh8::byte_stream& s, std::uint64_t& v, lzh8_error& e) {
        T t{};
        const bool ok = get(offset, s, t, e);
        v = t;
        return ok;
    };
}

TEST(MemoryStream, ReadsAndFailsAsAFileWithTheSameBytes) {
    // Seven bytes, so that reads can end exactly at the end or run past it: four bytes at 3 take
    // indexes 3 to 6 and fit, while four bytes at 4 would need index 7.
    const bytes content = {0x40, 0x0c, 0x00, 0x00, 0x02, 0x00, 0xFF};
    const std::vector<std::pair<std::string, read_call>> calls = {
        {"get_32_le at 0", reader<std::uint32_t>(lzh8::get_32_le_seek, 0)},
        {"get_32_le at 4 of 7", reader<std::uint32_t>(lzh8::get_32_le_seek, 4)},
        {"get_32_be at 3", reader<std::uint32_t>(lzh8::get_32_be_seek, 3)},
        {"get_16_le at 5", reader<std::uint16_t>(lzh8::get_16_le_seek, 5)},
        {"get_16_be at 6", reader<std::uint16_t>(lzh8::get_16_be_seek, 6)},
        {"get_byte at 6", reader<std::uint8_t>(lzh8::get_byte_seek, 6)},
        {"get_byte at the end", reader<std::uint8_t>(lzh8::get_byte_seek, 7)},
        {"get_byte far beyond", reader<std::uint8_t>(lzh8::get_byte_seek, 1 << 20)},
        {"get_64_be at 0 of 7", reader<std::uint64_t>(lzh8::get_64_be_seek, 0)},
        {"get_byte at -1", reader<std::uint8_t>(lzh8::get_byte_seek, -1)},
        {"get_16_le at -8", reader<std::uint16_t>(lzh8::get_16_le_seek, -8)},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Both streams are made anew for each call, so no position or end indicator carries over
        // from the call before.
        lzh8::memory_stream memory = lzh8::memory_stream::for_reading(content.data(), content.size());
        std::FILE* file = test_support::temporary_file();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
        file_stream on_file(file);
        // The file still stands behind its last written byte here. The calls seek before reading,
        // which C also requires when an update stream turns from writing to reading.
        const outcome from_memory = run(memory, call);
        const outcome from_file = run(on_file, call);
        std::fclose(file);
        EXPECT_EQ(from_memory.ok, from_file.ok);
        EXPECT_EQ(from_memory.message, from_file.message);
        EXPECT_EQ(from_memory.code, from_file.code);
        // The value counts only after a success; what a failed read leaves in it is not compared.
        if (from_file.ok) {
            EXPECT_EQ(from_memory.value, from_file.value);
        }
    }
}

TEST(MemoryStream, FailuresNameTheirPlaceAndKind) {
    const bytes content = {1, 2, 3};
    lzh8::memory_stream memory = lzh8::memory_stream::for_reading(content.data(), content.size());
    // Four bytes are asked of three, which is reported as truncated input, whereas the negative
    // offset below fails in the seek and is an I/O error.
    const outcome short_read = run(memory, reader<std::uint32_t>(lzh8::get_32_le_seek, 0));
    EXPECT_FALSE(short_read.ok);
    EXPECT_EQ(short_read.code, LZH8_E_TRUNCATED);
    EXPECT_TRUE(test_support::matches(short_read.message + "\n", test_support::eof_pattern("file_io.cpp", "get_32_le", "fread")))
        << short_read.message;
    const outcome negative = run(memory, reader<std::uint8_t>(lzh8::get_byte_seek, -1));
    EXPECT_EQ(negative.code, LZH8_E_IO);
    // Cuts off the file name and line number, which change with the source. If the message held no
    // ":get", find would return npos and substr would throw.
    EXPECT_EQ(negative.message.substr(negative.message.find(":get")),
              std::string(":get_byte_seek:fseek: ") + std::strerror(EINVAL));
}

TEST(MemoryStream, WritesStopAtTheCapacity) {
    std::uint8_t room[6];
    std::memset(room, 0xEE, sizeof room);
    // The capacity is one less than the array, so room[5] keeps its 0xEE as a guard.
    lzh8::memory_stream out = lzh8::memory_stream::for_writing(room, 5);
    lzh8_error error;
    lzh8::clear_error(error);
    EXPECT_TRUE(lzh8::put_32_be_seek(0x01020304u, 0, out, error));
    EXPECT_FALSE(out.overflowed());
    // Two bytes at 4 need indexes 4 and 5, but the capacity ends at 5. The low byte 05 goes first
    // and fits; 06 does not, so the call fails with half its value stored.
    EXPECT_FALSE(lzh8::put_16_le_seek(0x0605u, 4, out, error));
    EXPECT_TRUE(out.overflowed());
    EXPECT_EQ(error.code, LZH8_E_IO);
    EXPECT_TRUE(std::string(error.message).find(":put_16_le:fwrite: fwrite: ") != std::string::npos) << error.message;
    // The byte that fit is stored, nothing beyond the capacity is touched.
    EXPECT_EQ(bytes(room, room + 6), (bytes{1, 2, 3, 4, 5, 0xEE}));
    EXPECT_EQ(out.written(), 5u);
}

// A stream whose bytes grew (moved to a larger buffer) reads on from where
// it stood, as a file read on while it grows: the position and the end
// indicator are the stream's, not the buffer's.
TEST(MemoryStream, ReadsOnWhereItStoodWhenItsBytesGrow) {
    const bytes first = {1, 2, 3};
    const bytes grown = {1, 2, 3, 4, 5, 6};
    lzh8::memory_stream memory = lzh8::memory_stream::for_reading(first.data(), first.size());
    int system_error = 0;
    std::uint8_t got[4] = {};
    EXPECT_EQ(memory.read(got, 2, system_error), 2u);
    EXPECT_EQ(memory.position(), 2u);
    // The new buffer begins with the same bytes as the old one, so position 2 means the same place
    // in both and the next read starts at the value 3.
    memory.extend_input(grown.data(), grown.size());
    EXPECT_EQ(memory.position(), 2u);
    EXPECT_FALSE(memory.at_end());
    EXPECT_EQ(memory.read(got, 3, system_error), 3u);
    EXPECT_EQ(bytes(got, got + 3), (bytes{3, 4, 5}));
    // Four bytes are asked for and one is left. The short count is what sets the end indicator;
    // the earlier read that stopped exactly at position 5 was not short.
    EXPECT_EQ(memory.read(got, 4, system_error), 1u);
    EXPECT_EQ(got[0], 6);
    EXPECT_TRUE(memory.at_end());
    EXPECT_EQ(memory.position(), 6u);
    // The end indicator stays set until the stream is positioned, as feof.
    memory.extend_input(grown.data(), grown.size());
    EXPECT_TRUE(memory.at_end());
    ASSERT_TRUE(memory.seek(1, system_error));
    EXPECT_FALSE(memory.at_end());
    EXPECT_EQ(memory.position(), 1u);
}

TEST(Error, MessagesCutAtTheirRoomAndFileNamesAtBothSeparators) {
    lzh8_error error;
    const std::string long_text(1000, 'x');
    // The text must be longer than the message array. The place stands in front, so the cut takes
    // the end of the text and leaves "part.cpp:12:f:", 14 characters, whole.
    lzh8::fail_check(error, LZH8_E_INTERNAL, long_text.c_str(), "C:\\src\\lib\\part.cpp", 12, "f");
    EXPECT_EQ(std::strlen(error.message), sizeof error.message - 1);
    EXPECT_EQ(std::string(error.message).substr(0, 14), "part.cpp:12:f:");
    // The error is reused without clearing: the new message must replace the long one completely.
    lzh8::fail_check(error, LZH8_E_INTERNAL, "m", "/a/b/c.cpp", 3, "g");
    EXPECT_STREQ(error.message, "c.cpp:3:g: m");
}

}  // namespace
