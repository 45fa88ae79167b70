// dump, which copies a byte range between streams in 2048-byte chunks, and
// pad_to_multiple, which zero-fills an output up to a block boundary.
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
using test_support::random_bytes;
using test_support::stream_contents;
using test_support::temp_stream;

TEST(Dump, CopiesRangeAcrossChunkBoundaries) {
    const bytes source_content = random_bytes(3 * 2048 + 100, 0xD0);
    const bytes head = {'H', 'E', 'A', 'D'};
    struct {
        file_offset offset;
        std::uint32_t length;
    } const cases[] = {
        {0, 0},    {0, 1},         {0, 2047},        {0, 2048},       {0, 2049},
        {0, 4100}, {1, 2 * 2048},  {7, 2 * 2048 + 4}, {3000, 1},      {2048, 2048},
        {0, static_cast<std::uint32_t>(source_content.size())},
        {100, 3 * 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", length " + std::to_string(c.length));
        test_support::stream_ptr source = temp_stream(source_content);
        test_support::stream_ptr destination = temp_stream(head);
        // The destination is written where it stands, behind what it holds.
        ASSERT_EQ(std::fseek(destination.get(), 0, SEEK_END), 0);
        dump(source.get(), destination.get(), c.offset, c.length);

        bytes expected = head;
        const auto from = source_content.begin() + static_cast<std::ptrdiff_t>(c.offset);
        expected.insert(expected.end(), from, from + c.length);
        EXPECT_EQ(stream_contents(destination.get()), expected);
        EXPECT_EQ(std::ftell(destination.get()), static_cast<long>(head.size() + c.length));
        // Only the source is positioned; it stands behind the copied range,
        // and with length 0 at the offset itself.
        EXPECT_EQ(std::ftell(source.get()), static_cast<long>(c.offset + c.length));
    }
}

TEST(Dump, WritesAtDestinationPositionOverExistingBytes) {
    const bytes source_content = {1, 2, 3, 4, 5, 6};
    test_support::stream_ptr source = temp_stream(source_content);
    test_support::stream_ptr destination = temp_stream({'a', 'b', 'c', 'd', 'e', 'f', 'g'});
    ASSERT_EQ(std::fseek(destination.get(), 2, SEEK_SET), 0);
    dump(source.get(), destination.get(), 3, 2);
    EXPECT_EQ(stream_contents(destination.get()), (bytes{'a', 'b', 4, 5, 'e', 'f', 'g'}));
}

TEST(DumpFailures, SourceEndingEarlyIsUnexpectedEof) {
    const std::string expected = test_support::eof_pattern("file_io.cpp", "dump", "fread");
    struct {
        std::size_t source_size;
        file_offset offset;
        std::uint32_t length;
    } const cases[] = {{5, 0, 6}, {5, 5, 1}, {5, 9, 1}, {4096, 0, 4097}, {4000, 10, 2 * 2048 + 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.source_size) + ", offset " +
                     std::to_string(c.offset) + ", length " + std::to_string(c.length));
        test_support::stream_ptr source = temp_stream(random_bytes(c.source_size, 0xD1));
        test_support::stream_ptr destination = temp_stream();
        EXPECT_EXIT(dump(source.get(), destination.get(), c.offset, c.length),
                    ::testing::ExitedWithCode(1), test_support::matching(expected));
    }
}

// With standard error as the destination, what dump wrote before it failed
// shows in front of the report: the whole first chunk, and nothing of the
// second one, which was short and therefore never written. A different chunk
// size, or reading everything before writing, would change that prefix.
TEST(DumpFailures, ChunksBeforeShortReadAreAlreadyWritten) {
    const std::string block = "abcdefghijklmnop";
    std::string text;
    while (text.size() < 2048 + 1030) text += block;
    text.resize(2048 + 1030);
    test_support::stream_ptr source = temp_stream(test_support::to_bytes(text));
    EXPECT_EXIT(dump(source.get(), stderr, 0, 2 * 2048 + 4), ::testing::ExitedWithCode(1),
                test_support::matching("^(abcdefghijklmnop){128}file_io\\.cpp:[0-9]+:dump:fread: unexpected EOF\n$"));
}

TEST(DumpFailures, SourceReadErrorReportsSystemText) {
    test_support::scratch_dir dir;
    test_support::stream_ptr source = test_support::open_stream(dir / "out", "wb");
    test_support::stream_ptr destination = temp_stream();
    EXPECT_EXIT(dump(source.get(), destination.get(), 0, 1), ::testing::ExitedWithCode(1),
                test_support::matching(test_support::errno_pattern("file_io.cpp", "dump", "fread", EBADF, "fread")));
}

TEST(DumpFailures, DestinationWriteErrorReportsSystemText) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", bytes(10, 1));
    test_support::stream_ptr source = temp_stream(bytes(3000, 2));
    test_support::stream_ptr destination = test_support::open_stream(dir / "in", "rb");
    const std::string expected =
        test_support::errno_pattern("file_io.cpp", "dump", "fwrite", EBADF, "fwrite");
    EXPECT_EXIT(dump(source.get(), destination.get(), 0, 1), ::testing::ExitedWithCode(1),
                test_support::matching(expected));
    EXPECT_EXIT(dump(source.get(), destination.get(), 100, 2900), ::testing::ExitedWithCode(1),
                test_support::matching(expected));
}

// The wording of a failed write follows the end-of-file indicator of the
// destination, not of the source: here only the destination has reached its
// end (read to the end before the copy), the source has not.
TEST(DumpFailures, WriteFailureWordingFollowsDestination) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", bytes(10, 1));
    test_support::stream_ptr source = temp_stream(bytes(3000, 2));
    test_support::stream_ptr destination = test_support::open_stream(dir / "in", "rb");
    std::uint8_t buffer[16];
    ASSERT_EQ(std::fread(buffer, 1, sizeof buffer, destination.get()), 10u);
    ASSERT_NE(std::feof(destination.get()), 0);
    EXPECT_EXIT(dump(source.get(), destination.get(), 0, 5), ::testing::ExitedWithCode(1),
                test_support::matching(test_support::eof_pattern("file_io.cpp", "dump", "fwrite")));
}

TEST(DumpFailures, NegativeOffsetFailsPositioning) {
    test_support::stream_ptr source = temp_stream(bytes(10, 1));
    test_support::stream_ptr destination = temp_stream();
    const std::string expected =
        test_support::errno_pattern("file_io.cpp", "dump", "fseek", EINVAL);
    EXPECT_EXIT(dump(source.get(), destination.get(), -1, 4), ::testing::ExitedWithCode(1),
                test_support::matching(expected));
    // Positioning comes first even when there is nothing to copy.
    EXPECT_EXIT(dump(source.get(), destination.get(), -1, 0), ::testing::ExitedWithCode(1),
                test_support::matching(expected));
}

TEST(PadToMultiple, FillsZerosUpToNextMultiple) {
    struct {
        bytes before;
        file_offset offset;
        file_offset block_size;
        file_offset end;
        bytes after;
    } const cases[] = {
        {{'A', 'B', 'C', 'D', 'E'}, 5, 4, 8, {'A', 'B', 'C', 'D', 'E', 0, 0, 0}},
        // Bytes already there inside the padding are zeroed; bytes behind
        // the end are left alone.
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}, 5, 4, 8,
         {'A', 'B', 'C', 'D', 'E', 0, 0, 0, 'I', 'J'}},
        {{'A'}, 1, 16, 16, {'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{'A', 'B', 'C'}, 3, 2, 4, {'A', 'B', 'C', 0}},
        {{'A', 'B', 'C'}, 3, 3, 3, {'A', 'B', 'C'}},
        // Padding may start behind the end of the file; the gap reads as zero.
        {{'A', 'B'}, 5, 7, 7, {'A', 'B', 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", block " +
                     std::to_string(c.block_size));
        test_support::stream_ptr stream = temp_stream(c.before);
        EXPECT_EQ(pad_to_multiple(c.offset, c.block_size, stream.get()), c.end);
        EXPECT_EQ(stream_contents(stream.get()), c.after);
    }
}

// On a read-only stream any write is fatal, so returning normally proves
// that nothing was written.
TEST(PadToMultiple, AlignedOffsetWritesNothing) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", bytes(8, 0x5A));
    test_support::stream_ptr stream = test_support::open_stream(dir / "in", "rb");
    struct {
        file_offset offset;
        file_offset block_size;
        file_offset end;
    } const cases[] = {{8, 4, 8}, {8, 1, 8}, {0, 1, 0}, {0, 4, 0}, {0, 4096, 0}, {8, 8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", block " +
                     std::to_string(c.block_size));
        EXPECT_EQ(pad_to_multiple(c.offset, c.block_size, stream.get()), c.end);
    }
    EXPECT_EQ(test_support::read_file(dir / "in"), bytes(8, 0x5A));
}

TEST(PadToMultiple, WriteFailureIsThatOfPutByte) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", bytes(5, 0x5A));
    test_support::stream_ptr stream = test_support::open_stream(dir / "in", "rb");
    EXPECT_EXIT(pad_to_multiple(5, 4, stream.get()), ::testing::ExitedWithCode(1),
                test_support::matching(test_support::errno_pattern("file_io.cpp", "put_byte", "fwrite", EBADF, "fwrite")));
}

}  // namespace
