// What the programs ask of a stream before they choose how to read it: its
// kind, whether it can be positioned, whether two streams are one file; and
// reading a stream of unknown length to its end.
#include "programs/platform/stream_info.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <thread>

#include "programs/util/file_io.h"
#include "gtest_support.h"

namespace {

using test_support::bytes;

// Both ends of a pipe as streams; the writing end is filled from a thread so
// that inputs larger than the pipe's buffer do not block the test.
struct pipe_streams {
    std::FILE* read_end = nullptr;
    std::FILE* write_end = nullptr;
    pipe_streams() {
        int fds[2];
#if defined(_WIN32)
        if (_pipe(fds, 1 << 16, _O_BINARY) != 0) throw std::runtime_error("pipe failed");
        read_end = _fdopen(fds[0], "rb");
        write_end = _fdopen(fds[1], "wb");
#else
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        read_end = fdopen(fds[0], "rb");
        write_end = fdopen(fds[1], "wb");
#endif
    }
    ~pipe_streams() {
        if (read_end != nullptr) std::fclose(read_end);
        if (write_end != nullptr) std::fclose(write_end);
    }
    std::thread feed(const bytes& data) {
        std::FILE* out = write_end;
        write_end = nullptr;
        return std::thread([out, &data] {
            if (!data.empty()) std::fwrite(data.data(), 1, data.size(), out);
            std::fclose(out);
        });
    }
};

bytes pattern(std::size_t n) {
    bytes data(n);
    test_support::seeded_random random(n);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random.next());
    return data;
}

// A device can be positioned on POSIX systems, though it is no regular
// file; on Windows the C runtime "positions" the NUL device and pipes
// without failing, and only a regular file counts.
TEST(StreamInfo, TellsRegularFilesPipesAndDevicesApart) {
    test_support::stream_ptr file = test_support::temp_stream(bytes{1, 2, 3});
    EXPECT_TRUE(stream_is_regular_file(file.get()));
    EXPECT_TRUE(stream_is_seekable(file.get()));

    pipe_streams pipe;
    EXPECT_FALSE(stream_is_regular_file(pipe.read_end));
    EXPECT_FALSE(stream_is_seekable(pipe.read_end));
    EXPECT_FALSE(stream_is_seekable(pipe.write_end));

#if defined(_WIN32)
    test_support::stream_ptr null = test_support::open_stream("NUL", "rb");
    EXPECT_FALSE(stream_is_regular_file(null.get()));
    EXPECT_FALSE(stream_is_seekable(null.get()));
#else
    test_support::stream_ptr null = test_support::open_stream("/dev/null", "rb");
    EXPECT_FALSE(stream_is_regular_file(null.get()));
    EXPECT_TRUE(stream_is_seekable(null.get()));
#endif
}

// Only a terminal (a console on Windows) counts as one: not a file, a pipe,
// or the null device, which is a character device as a terminal is.
TEST(StreamInfo, TellsTerminalsFromOtherFiles) {
    test_support::stream_ptr file = test_support::temp_stream(bytes{1, 2, 3});
    EXPECT_FALSE(stream_is_terminal(file.get()));
    pipe_streams pipe;
    EXPECT_FALSE(stream_is_terminal(pipe.write_end));
#if defined(_WIN32)
    test_support::stream_ptr null = test_support::open_stream("NUL", "wb");
    EXPECT_FALSE(stream_is_terminal(null.get()));
#else
    test_support::stream_ptr null = test_support::open_stream("/dev/null", "wb");
    EXPECT_FALSE(stream_is_terminal(null.get()));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_NE(ptsname(master), nullptr);
    // Not made the test's controlling terminal, whose end would hang it up.
    const int slave = open(ptsname(master), O_WRONLY | O_NOCTTY);
    ASSERT_GE(slave, 0);
    test_support::stream_ptr terminal(fdopen(slave, "wb"));
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(stream_is_terminal(terminal.get()));
    terminal.reset();
    close(master);
#endif
}

TEST(StreamInfo, RecognisesOneFileOpenedTwice) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "a", std::string("a"));
    test_support::write_file(dir / "b", std::string("b"));
    std::filesystem::create_hard_link(dir / "a", dir / "a-link");
    test_support::stream_ptr a = test_support::open_stream(dir / "a", "rb");
    test_support::stream_ptr a_again = test_support::open_stream(dir / "a-link", "rb");
    test_support::stream_ptr b = test_support::open_stream(dir / "b", "rb");
    EXPECT_TRUE(streams_share_regular_file(a.get(), a_again.get()));
    EXPECT_FALSE(streams_share_regular_file(a.get(), b.get()));
    EXPECT_TRUE(stream_is_regular_file_at(a.get(), (dir / "a-link").string().c_str()));
    EXPECT_FALSE(stream_is_regular_file_at(a.get(), (dir / "b").string().c_str()));
    EXPECT_FALSE(stream_is_regular_file_at(a.get(), (dir / "missing").string().c_str()));
#if !defined(_WIN32)
    // Two devices are never "the same file": /dev/null in and out is fine.
    test_support::stream_ptr null_in = test_support::open_stream("/dev/null", "rb");
    test_support::stream_ptr null_out = test_support::open_stream("/dev/null", "wb");
    EXPECT_FALSE(streams_share_regular_file(null_in.get(), null_out.get()));
    // Nor is a device the file a path names, even that very device: reading
    // standard input from /dev/null and writing to /dev/null is fine.
    EXPECT_FALSE(stream_is_regular_file_at(null_in.get(), "/dev/null"));
#endif
}

#if !defined(_WIN32)
TEST(GetBytesToEnd, ReadsPipesOfAnyLengthWhole) {
    // Around the first buffer (64 KiB) and several doublings past it.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                std::size_t{65537}, std::size_t{1000003}}) {
        SCOPED_TRACE(n);
        const bytes data = pattern(n);
        pipe_streams pipe;
        std::thread writer = pipe.feed(data);
        std::uint8_t* buffer = reinterpret_cast<std::uint8_t*>(1);
        std::size_t length = 99;
        ASSERT_TRUE(get_bytes_to_end(pipe.read_end, 1 << 30, buffer, length));
        writer.join();
        ASSERT_EQ(length, n);
        if (n == 0) {
            EXPECT_EQ(buffer, nullptr);
        }
        EXPECT_EQ(bytes(buffer, buffer + length), data);
        std::free(buffer);
    }
}

#endif

TEST(GetBytesToEnd, RefusesMoreThanTheLimitAndAcceptsExactlyIt) {
    const bytes data = pattern(100000);
    struct limit_case {
        std::size_t limit;
        bool accepted;
    };
    for (const limit_case c : {limit_case{99999, false}, limit_case{100000, true}, limit_case{100001, true},
                               limit_case{0, false}}) {
        SCOPED_TRACE(c.limit);
        test_support::stream_ptr file = test_support::temp_stream(data);
        std::uint8_t* buffer = nullptr;
        std::size_t length = 0;
        EXPECT_EQ(get_bytes_to_end(file.get(), c.limit, buffer, length), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(bytes(buffer, buffer + length), data);
        }
        std::free(buffer);
    }
}

TEST(GetBytesToEnd, ReadsFromWhereTheStreamStands) {
    test_support::stream_ptr file = test_support::temp_stream(bytes{1, 2, 3, 4, 5});
    ASSERT_EQ(std::fseek(file.get(), 2, SEEK_SET), 0);
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    ASSERT_TRUE(get_bytes_to_end(file.get(), 100, buffer, length));
    EXPECT_EQ(bytes(buffer, buffer + length), (bytes{3, 4, 5}));
    std::free(buffer);
}

TEST(GetBytesToEndDeathTest, ReadErrorIsFatal) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows' C runtime reads a stream opened for writing as an empty one";
#endif
    // A stream opened for writing only cannot be read: fread fails with EBADF.
#if defined(_WIN32)
    test_support::stream_ptr out = test_support::open_stream("NUL", "wb");
#else
    test_support::stream_ptr out = test_support::open_stream("/dev/null", "wb");
#endif
    std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EXIT(get_bytes_to_end(out.get(), 100, buffer, length), testing::ExitedWithCode(1),
                test_support::matching(test_support::errno_pattern("file_io.cpp", "get_bytes_to_end", "fread", EBADF, "fread")));
}

}  // namespace
