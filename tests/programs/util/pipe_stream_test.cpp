// A stream read as it comes (a pipe, standard input) must read as the same
// bytes in a regular file read: the same counts, bytes and end indicator at
// every position, before, at and beyond the end, and after positioning back.
// It must also read the stream no further than the reads ask.
#include "programs/util/pipe_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest_support.h"
#include "programs/util/file_stream.h"

namespace {

using test_support::bytes;

bytes pattern(std::size_t n) {
    bytes data(n);
    test_support::seeded_random random(n);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random.next());
    return data;
}

// A seek to `offset` (when it is not -1) and a read of `length` bytes.
struct step {
    long long offset;
    std::size_t length;
};

struct outcome {
    bool seeked;
    std::size_t got;
    bytes data;
    bool at_end;
};

outcome take(lzh8::byte_stream& stream, const step& s) {
    int error = 0;
    const bool seeked = s.offset == -1 || stream.seek(s.offset, error);
    bytes data(s.length);
    const std::size_t got = stream.read(data.data(), s.length, error);
    data.resize(got);
    return {seeked, got, data, stream.at_end()};
}

// 64 KiB is the room first read from the stream, 128 KiB the next: the
// cases read within, up to and across those bounds as well as at the end.
TEST(PipeStream, ReadsAsTheSameBytesInAFile) {
    const std::size_t size = 300007;
    const bytes content = pattern(size);
    struct steps_case {
        const char* name;
        std::vector<step> steps;
    };
    const std::vector<steps_case> cases = {
        {"small reads in order", {{-1, 3}, {-1, 4}, {-1, 1}}},
        {"the first room exactly, then one byte", {{-1, 65536}, {-1, 1}, {-1, 0}}},
        {"one byte short of the first room, then across it", {{0, 65535}, {-1, 2}}},
        {"a jump ahead, then back", {{200000, 10}, {5, 10}, {131071, 3}}},
        {"across the end, then at it", {{299999, 100}, {-1, 1}, {size, 1}}},
        {"beyond the end, then back", {{1000000, 4}, {0, 4}}},
        {"the whole at once and a read past it", {{0, 300007}, {-1, 1}}},
        {"nothing", {{0, 0}, {size, 0}}},
    };
    for (const steps_case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::stream_ptr as_pipe = test_support::temp_stream(content);
        test_support::stream_ptr as_file = test_support::temp_stream(content);
        pipe_stream pipe(as_pipe.get());
        file_stream file(as_file.get());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const outcome from_pipe = take(pipe, c.steps[i]);
            const outcome from_file = take(file, c.steps[i]);
            EXPECT_EQ(from_pipe.seeked, from_file.seeked);
            EXPECT_EQ(from_pipe.got, from_file.got);
            EXPECT_EQ(from_pipe.data, from_file.data);
            EXPECT_EQ(from_pipe.at_end, from_file.at_end);
        }
    }
}

// The room starts at 64 KiB and doubles, each time filled whole; the stream
// is read only when a read reaches past what is held.
TEST(PipeStream, ReadsTheStreamNoFurtherThanAsked) {
    const bytes content = pattern(1000003);
    test_support::stream_ptr source = test_support::temp_stream(content);
    pipe_stream pipe(source.get());
    struct read_case {
        std::size_t offset;
        std::size_t length;
        long taken;  // how far the stream has been read afterwards
    };
    const std::vector<read_case> cases = {
        {0, 0, 0},           {0, 10, 65536},      {65526, 10, 65536},  {65536, 1, 131072},
        {100, 10, 131072},   {131071, 1, 131072}, {131072, 1, 262144}, {262143, 1, 262144},
        {262144, 1, 524288},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.offset);
        int error = 0;
        ASSERT_TRUE(pipe.seek(static_cast<lzh8::file_offset>(c.offset), error));
        bytes data(c.length);
        ASSERT_EQ(pipe.read(data.data(), c.length, error), c.length);
        EXPECT_EQ(data, bytes(content.data() + c.offset, content.data() + c.offset + c.length));
        EXPECT_EQ(std::ftell(source.get()), c.taken);
    }
}

TEST(PipeStream, RefusesWhatAFileOpenForReadingRefuses) {
    test_support::stream_ptr source = test_support::temp_stream(bytes{1, 2, 3});
    pipe_stream pipe(source.get());
    int error = 0;
    EXPECT_FALSE(pipe.seek(-1, error));
    EXPECT_EQ(error, EINVAL);
    error = 0;
    const std::uint8_t byte = 7;
    EXPECT_EQ(pipe.write(&byte, 1, error), 0u);
    EXPECT_EQ(error, EBADF);
}

#if !defined(_WIN32)
// A read error of the stream is the read's, with the system's number. (On
// Windows the C runtime reads a stream opened for writing as an empty one.)
TEST(PipeStream, PassesOnTheStreamsReadError) {
    test_support::stream_ptr out = test_support::open_stream("/dev/null", "wb");
    pipe_stream pipe(out.get());
    int error = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(pipe.read(&byte, 1, error), 0u);
    EXPECT_EQ(error, EBADF);
    EXPECT_FALSE(pipe.at_end());
}
#endif

}  // namespace
