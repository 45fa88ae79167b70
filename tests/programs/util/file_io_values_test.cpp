// Successful transfers of the checked file functions, through real files:
// byte order and width of every reader and writer, where the stream stands
// afterwards, gaps past the end, and zero-length transfers.
#include "programs/util/file_io.h"
#include "programs/platform/stream_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest_support.h"

namespace {

using test_support::bytes;
using test_support::stream_contents;
using test_support::temp_stream;

using plain_writer = void (*)(std::uint32_t, std::FILE*);
using seek_writer = void (*)(std::uint32_t, file_offset, std::FILE*);

struct writer_case {
    const char* name;
    plain_writer plain;
    seek_writer seek;
    std::uint32_t value;
    bytes expected;  // what lands in the file, first to last
};

const std::vector<writer_case> writer_cases = {
    {"put_32_le", put_32_le, put_32_le_seek, 0x01020304u, {4, 3, 2, 1}},
    {"put_32_le", put_32_le, put_32_le_seek, 0x80000001u, {0x01, 0, 0, 0x80}},
    {"put_32_be", put_32_be, put_32_be_seek, 0x01020304u, {1, 2, 3, 4}},
    {"put_32_be", put_32_be, put_32_be_seek, 0xFF000000u, {0xFF, 0, 0, 0}},
    {"put_16_le", put_16_le, put_16_le_seek, 258, {2, 1}},
    {"put_16_be", put_16_be, put_16_be_seek, 258, {1, 2}},
    // Only the low 16 bits of the value are written.
    {"put_16_le", put_16_le, put_16_le_seek, 0xABCD1234u, {0x34, 0x12}},
    {"put_16_be", put_16_be, put_16_be_seek, 0xABCD1234u, {0x12, 0x34}},
    {"put_16_be", put_16_be, put_16_be_seek, 0xFFFF, {0xFF, 0xFF}},
    // And the byte writer takes the low 8 bits.
    {"put_byte", put_byte, put_byte_seek, 0x1A5, {0xA5}},
    {"put_byte", put_byte, put_byte_seek, 256, {0}},
    {"put_byte", put_byte, put_byte_seek, 255, {0xFF}},
};

const bytes filler = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};

TEST(FileWriters, PlainWriterStoresValueAtCurrentPosition) {
    for (const writer_case& c : writer_cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.value));
        test_support::stream_ptr stream = temp_stream(filler);
        ASSERT_EQ(std::fseek(stream.get(), 2, SEEK_SET), 0);
        c.plain(c.value, stream.get());
        EXPECT_EQ(std::ftell(stream.get()), static_cast<long>(2 + c.expected.size()));
        bytes expected = filler;
        std::copy(c.expected.begin(), c.expected.end(), expected.begin() + 2);
        EXPECT_EQ(stream_contents(stream.get()), expected);
    }
}

TEST(FileWriters, SeekWriterPositionsFromStartWhereverStreamStands) {
    for (const writer_case& c : writer_cases) {
        SCOPED_TRACE(std::string(c.name) + "_seek of " + std::to_string(c.value));
        test_support::stream_ptr stream = temp_stream(filler);
        // Standing at the end must not matter: the offset counts from the start.
        ASSERT_EQ(std::fseek(stream.get(), 0, SEEK_END), 0);
        c.seek(c.value, 5, stream.get());
        EXPECT_EQ(std::ftell(stream.get()), static_cast<long>(5 + c.expected.size()));
        bytes expected = filler;
        std::copy(c.expected.begin(), c.expected.end(), expected.begin() + 5);
        EXPECT_EQ(stream_contents(stream.get()), expected);
    }
}

TEST(FileWriters, SeekWriterPastEndExtendsFileWithZeroGap) {
    for (const writer_case& c : writer_cases) {
        SCOPED_TRACE(std::string(c.name) + "_seek of " + std::to_string(c.value));
        test_support::stream_ptr stream = temp_stream(filler);
        c.seek(c.value, 14, stream.get());
        bytes expected = filler;
        expected.insert(expected.end(), {0, 0, 0, 0});
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(stream_contents(stream.get()), expected);
    }
}

TEST(FileWriters, PutBytesWritesRangeAsItStands) {
    test_support::stream_ptr stream = temp_stream(filler);
    const bytes data = {0, 0xFF, 0x0A, 0x0D, 0x1A, 0x80};
    ASSERT_EQ(std::fseek(stream.get(), 1, SEEK_SET), 0);
    put_bytes(stream.get(), data.data(), data.size());
    EXPECT_EQ(std::ftell(stream.get()), 7);
    put_bytes_seek(12, stream.get(), data.data(), 2);
    EXPECT_EQ(std::ftell(stream.get()), 14);
    EXPECT_EQ(stream_contents(stream.get()),
              (bytes{'a', 0, 0xFF, 0x0A, 0x0D, 0x1A, 0x80, 'h', 'i', 'j', 0, 0, 0, 0xFF}));
}

using plain_reader = std::uint64_t (*)(std::FILE*);
using seek_reader = std::uint64_t (*)(file_offset, std::FILE*);

struct reader_case {
    const char* name;
    plain_reader plain;
    seek_reader seek;
    bytes stored;  // in the file, first to last
    std::uint64_t expected;
};

// The readers return different widths; widening them all to 64 bits keeps a
// sign-extended result visible as a wrong value.
const std::vector<reader_case> reader_cases = {
    {"get_64_be", [](std::FILE* s) -> std::uint64_t { return get_64_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_64_be_seek(o, s); },
     {1, 0, 0, 0, 0, 0, 0, 0}, std::uint64_t{1} << 56},
    {"get_64_be", [](std::FILE* s) -> std::uint64_t { return get_64_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_64_be_seek(o, s); },
     {1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708u},
    {"get_64_be", [](std::FILE* s) -> std::uint64_t { return get_64_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_64_be_seek(o, s); },
     {0, 0, 0, 0, 0x80, 0, 0, 0}, 0x80000000u},
    {"get_64_be", [](std::FILE* s) -> std::uint64_t { return get_64_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_64_be_seek(o, s); },
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFFFFFFFFFEu},
    {"get_32_le", [](std::FILE* s) -> std::uint64_t { return get_32_le(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_32_le_seek(o, s); },
     {4, 3, 2, 1}, 0x01020304u},
    {"get_32_le", [](std::FILE* s) -> std::uint64_t { return get_32_le(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_32_le_seek(o, s); },
     {0, 0, 0, 0xFF}, 4278190080u},
    {"get_32_be", [](std::FILE* s) -> std::uint64_t { return get_32_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_32_be_seek(o, s); },
     {1, 2, 3, 4}, 0x01020304u},
    {"get_32_be", [](std::FILE* s) -> std::uint64_t { return get_32_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_32_be_seek(o, s); },
     {0xFF, 0, 0, 0}, 4278190080u},  // 2^32 - 2^24
    {"get_16_le", [](std::FILE* s) -> std::uint64_t { return get_16_le(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_16_le_seek(o, s); },
     {2, 1}, 258},
    {"get_16_le", [](std::FILE* s) -> std::uint64_t { return get_16_le(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_16_le_seek(o, s); },
     {0xFF, 0xFF}, 65535},
    {"get_16_be", [](std::FILE* s) -> std::uint64_t { return get_16_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_16_be_seek(o, s); },
     {2, 1}, 513},
    {"get_16_be", [](std::FILE* s) -> std::uint64_t { return get_16_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_16_be_seek(o, s); },
     {0xFF, 0xFF}, 65535},
    {"get_16_be", [](std::FILE* s) -> std::uint64_t { return get_16_be(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_16_be_seek(o, s); },
     {0x80, 0x01}, 0x8001},
    {"get_byte", [](std::FILE* s) -> std::uint64_t { return get_byte(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_byte_seek(o, s); },
     {0xFF}, 255},
    {"get_byte", [](std::FILE* s) -> std::uint64_t { return get_byte(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_byte_seek(o, s); },
     {0x80}, 128},
    {"get_byte", [](std::FILE* s) -> std::uint64_t { return get_byte(s); },
     [](file_offset o, std::FILE* s) -> std::uint64_t { return get_byte_seek(o, s); },
     {0}, 0},
};

// The value sits between other bytes, so a reader that takes one byte too
// many or too few, or reads from the wrong place, gives a different value.
bytes surrounded(const bytes& stored) {
    bytes content = {0xEE, 0xEE, 0xEE};
    content.insert(content.end(), stored.begin(), stored.end());
    content.insert(content.end(), {0xDD, 0xDD});
    return content;
}

TEST(FileReaders, PlainReaderAssemblesValueAtCurrentPosition) {
    for (const reader_case& c : reader_cases) {
        SCOPED_TRACE(std::string(c.name) + " expecting " + std::to_string(c.expected));
        test_support::stream_ptr stream = temp_stream(surrounded(c.stored));
        ASSERT_EQ(std::fseek(stream.get(), 3, SEEK_SET), 0);
        EXPECT_EQ(c.plain(stream.get()), c.expected);
        EXPECT_EQ(std::ftell(stream.get()), static_cast<long>(3 + c.stored.size()));
    }
}

TEST(FileReaders, SeekReaderPositionsFromStartWhereverStreamStands) {
    for (const reader_case& c : reader_cases) {
        SCOPED_TRACE(std::string(c.name) + "_seek expecting " + std::to_string(c.expected));
        test_support::stream_ptr stream = temp_stream(surrounded(c.stored));
        ASSERT_EQ(std::fseek(stream.get(), 0, SEEK_END), 0);
        EXPECT_EQ(c.seek(3, stream.get()), c.expected);
        EXPECT_EQ(std::ftell(stream.get()), static_cast<long>(3 + c.stored.size()));
        // A second read at the same offset must position again rather than
        // trust that the stream is already there.
        EXPECT_EQ(c.seek(3, stream.get()), c.expected);
    }
}

TEST(FileReaders, GapBehindEndOfWrittenFileReadsAsZero) {
    test_support::stream_ptr stream = temp_stream();
    put_byte_seek(0xAB, 20, stream.get());
    put_32_be_seek(0x11223344u, 30, stream.get());
    EXPECT_EQ(stream_contents(stream.get()).size(), 34u);
    EXPECT_EQ(get_64_be_seek(0, stream.get()), 0u);
    EXPECT_EQ(get_32_be_seek(17, stream.get()), 0xABu);
    EXPECT_EQ(get_32_le_seek(21, stream.get()), 0u);
    EXPECT_EQ(get_16_be_seek(25, stream.get()), 0u);
    EXPECT_EQ(get_byte_seek(29, stream.get()), 0u);
    EXPECT_EQ(get_32_le_seek(30, stream.get()), 0x44332211u);
}

TEST(FileReaders, GetBytesReadsRangeAsItStands) {
    const bytes content = {0x10, 0x0D, 0x0A, 0x1A, 0x00, 0xFF, 0x7F, 0x80};
    test_support::stream_ptr stream = temp_stream(content);
    bytes buffer(3, 0x55);
    ASSERT_EQ(std::fseek(stream.get(), 1, SEEK_SET), 0);
    get_bytes(stream.get(), buffer.data(), 3);
    EXPECT_EQ(buffer, (bytes{0x0D, 0x0A, 0x1A}));
    EXPECT_EQ(std::ftell(stream.get()), 4);
    get_bytes_seek(5, stream.get(), buffer.data(), 3);
    EXPECT_EQ(buffer, (bytes{0xFF, 0x7F, 0x80}));
    EXPECT_EQ(std::ftell(stream.get()), 8);
}

// Offsets from 2^31 on need 64-bit positioning, which a 32-bit system's
// plain fseek (taking a long) does not offer. The file is sparse: only the
// blocks written take room.
TEST(FileRoundTrip, OffsetsBeyondTwoGiBReachTheirBytes) {
    test_support::stream_ptr stream = temp_stream();
    const file_offset offsets[] = {(file_offset{1} << 31) - 2, (file_offset{1} << 31) + 3, (file_offset{1} << 32) + 5};
    for (const file_offset offset : offsets) put_32_le_seek(static_cast<std::uint32_t>(offset) ^ 0xA5A5A5A5u, offset, stream.get());
    for (const file_offset offset : offsets) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(get_32_le_seek(offset, stream.get()), static_cast<std::uint32_t>(offset) ^ 0xA5A5A5A5u);
        EXPECT_EQ(stream_tell(stream.get()), offset + 4);
    }
    EXPECT_EQ(get_byte_seek((file_offset{1} << 32), stream.get()), 0u);
}

TEST(FileRoundTrip, WritersAndReadersAgreeOnRandomValues) {
    test_support::seeded_random random(0x5EED0001);
    test_support::stream_ptr stream = temp_stream();
    for (int round = 0; round < 200; ++round) {
        const auto value = static_cast<std::uint32_t>(random.next());
        const file_offset offset = random.below(64);
        put_32_le_seek(value, offset, stream.get());
        EXPECT_EQ(get_32_le_seek(offset, stream.get()), value);
        put_32_be_seek(value, offset, stream.get());
        EXPECT_EQ(get_32_be_seek(offset, stream.get()), value);
        put_16_le_seek(value, offset, stream.get());
        EXPECT_EQ(get_16_le_seek(offset, stream.get()), value & 0xFFFFu);
        put_16_be_seek(value, offset, stream.get());
        EXPECT_EQ(get_16_be_seek(offset, stream.get()), value & 0xFFFFu);
        put_byte_seek(value, offset, stream.get());
        EXPECT_EQ(get_byte_seek(offset, stream.get()), value & 0xFFu);
    }
}

// A read-only stream makes any real write fatal, so surviving a zero-length
// put_bytes on one shows that nothing was written.
TEST(ZeroLengthTransfers, PlainTransfersDoNothing) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", filler);
    test_support::stream_ptr read_only = test_support::open_stream(dir / "in", "rb");
    ASSERT_EQ(std::fseek(read_only.get(), 4, SEEK_SET), 0);
    const bytes data = {1, 2, 3};
    put_bytes(read_only.get(), data.data(), 0);
    EXPECT_EQ(std::ftell(read_only.get()), 4);

    // Standing at the end, a real read would be fatal.
    test_support::stream_ptr stream = temp_stream(filler);
    ASSERT_EQ(std::fseek(stream.get(), 0, SEEK_END), 0);
    bytes buffer(3, 0x55);
    get_bytes(stream.get(), buffer.data(), 0);
    EXPECT_EQ(buffer, bytes(3, 0x55));
    EXPECT_EQ(std::ftell(stream.get()), 10);
    EXPECT_EQ(stream_contents(stream.get()), filler);
}

TEST(ZeroLengthTransfers, SeekVariantsStillPosition) {
    test_support::stream_ptr stream = temp_stream(filler);
    const bytes data = {1, 2, 3};
    bytes buffer(3, 0x55);
    put_bytes_seek(6, stream.get(), data.data(), 0);
    EXPECT_EQ(std::ftell(stream.get()), 6);
    get_bytes_seek(3, stream.get(), buffer.data(), 0);
    EXPECT_EQ(std::ftell(stream.get()), 3);
    // Positioning beyond the end is allowed and, with nothing written, does
    // not extend the file.
    put_bytes_seek(25, stream.get(), data.data(), 0);
    EXPECT_EQ(std::ftell(stream.get()), 25);
    get_bytes_seek(40, stream.get(), buffer.data(), 0);
    EXPECT_EQ(std::ftell(stream.get()), 40);
    EXPECT_EQ(buffer, bytes(3, 0x55));
    EXPECT_EQ(stream_contents(stream.get()), filler);
}

TEST(LookAheadRead, ReturnsWhatArrivesUpToEndOfFile) {
    const bytes content = {1, 2, 3, 4, 5, 6};
    test_support::stream_ptr stream = temp_stream(content);
    struct {
        file_offset offset;
        std::size_t asked;
        std::size_t arrived;
    } const cases[] = {{0, 6, 6}, {1, 3, 3}, {4, 5, 2}, {6, 4, 0}, {9, 4, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", " + std::to_string(c.asked));
        bytes buffer(8, 0x55);
        EXPECT_EQ(get_bytes_upto_seek(c.offset, stream.get(), buffer.data(), c.asked), c.arrived);
        for (std::size_t i = 0; i < c.arrived; ++i)
            EXPECT_EQ(buffer[i], content[static_cast<std::size_t>(c.offset) + i]);
        for (std::size_t i = c.arrived; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x55);
    }
}

}  // namespace
