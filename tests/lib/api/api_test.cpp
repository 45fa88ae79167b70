// The C API in process: the programs' bytes for both forms and any thread
// count, the programs' own report lines as values, buffers that are too
// small, the size bound, argument checks, and calls from several threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api_calls.h"
#include "lzh8.h"
#include "test_support.h"

namespace {

using test_support::bytes;
using test_support::random_bytes;

bytes text_like(std::size_t n, std::uint64_t seed) {
    test_support::seeded_random r(seed);
    // Few and short words repeat often, so this text is full of matches. The seed alone fixes the
    // choice of words, so a call with the same arguments gives the same input.
    static const char* const vocabulary[] = {"window ", "stream ", "table ", "symbol ", "length ", "the ", "a ", "of ", "\n"};
    return test_support::words(r, n, vocabulary);
}

// Back-references of 3 bytes at distances that need many extra bits, among
// literals: about the most a stream can cost per input byte.
bytes costly(std::size_t n, std::uint64_t seed) {
    bytes b = random_bytes(n, seed);
    test_support::seeded_random r(seed + 1);
    // Starting at 40000 keeps `from` inside the buffer: the distance is 20000 to 31999, so the
    // lowest source is 40000 - 31999 = 8001. Steps of 4 to 6 leave 1 to 3 random bytes between the
    // copies. For n up to 40003 the loop does not run and the result is plain random bytes.
    for (std::size_t i = 40000; i + 3 < n; i += 4 + r.below(3)) {
        const std::size_t from = i - 20000 - r.below(12000);
        // Source and target are at least 20000 bytes apart, so these three bytes never overlap.
        std::memcpy(&b[i], &b[from], 3);
    }
    return b;
}

struct named_input {
    const char* name;
    bytes data;
};

// Built anew on each call, from fixed seeds. The empty input is one of them, so a test that
// computes a size minus one must leave it out first. The run of 70000 bytes is longer than the
// largest distance, 65536.
std::vector<named_input> inputs() {
    return {{"empty", {}},
            {"one byte", {0x41}},
            {"abcabcabcabc", test_support::to_bytes("abcabcabcabc")},
            {"text, 600 KB", text_like(600000, 1)},
            {"random, 100 KB", random_bytes(100000, 2)},
            {"a run", bytes(70000, 'z')},
            {"costly references", costly(200000, 3)}};
}

using api_calls::compress;

// What the program writes for `in`.
bytes program_stream(const char* program, const bytes& in) {
    test_support::scratch_dir dir;
    test_support::write_file(dir / "in", in);
    const test_support::program_result r = test_support::run_program({program, (dir / "in").string(), (dir / "out").string()});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // bytes cannot do.
    EXPECT_EQ(r.status, 0) << r.err;
    return test_support::read_file(dir / "out");
}

// The programs run once per input and serve as the reference. Ten library calls, five thread
// counts in two forms, are then compared with their two outputs, so a stream that changes with the
// number of threads fails here.
TEST(Api, CompressesToTheProgramsBytesInBothFormsAtAnyThreadCount) {
    for (const named_input& input : inputs()) {
        SCOPED_TRACE(input.name);
        const bytes strict = program_stream(VORPACK_PATH, input.data);
        const bytes nonstrict = program_stream(VORPACK_NONSTRICT_PATH, input.data);
        for (const int threads : {0, 1, 2, 3, 8}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            EXPECT_TRUE(compress(input.data, 0, threads) == strict);
            EXPECT_TRUE(compress(input.data, 1, threads) == nonstrict);
        }
        // NULL options are the defaults: the strict form.
        bytes out(lzh8_compress_bound(input.data.size()));
        std::size_t size = 0;
        // ASSERT, because the resize below relies on the size that a successful call sets.
        ASSERT_EQ(lzh8_compress(input.data.data(), input.data.size(), out.data(), out.size(), &size, nullptr, nullptr),
                  LZH8_OK);
        // The buffer has the length of the bound. It is cut to the stream, since comparing vectors
        // compares their lengths too.
        out.resize(size);
        EXPECT_TRUE(out == strict);
    }
}

TEST(Api, DecompressesWhatEitherFormWrote) {
    for (const named_input& input : inputs()) {
        SCOPED_TRACE(input.name);
        for (const int nonstrict : {0, 1}) {
            const bytes stream = compress(input.data, nonstrict, 0);
            // No input has 99 bytes, so a call that reports success without setting the size is
            // noticed. A start value of 0 would hide that for the empty input.
            std::size_t announced = 99;
            ASSERT_EQ(lzh8_decoded_size(stream.data(), stream.size(), &announced, nullptr), LZH8_OK);
            EXPECT_EQ(announced, input.data.size());
            // For the empty input this vector has no elements and its data() may be null, so the
            // decoder has to accept such a buffer with capacity 0.
            bytes out(input.data.size());
            std::size_t size = 99;
            lzh8_error error{};
            ASSERT_EQ(lzh8_decompress(stream.data(), stream.size(), out.data(), out.size(), &size, &error), LZH8_OK)
                << error.message;
            EXPECT_EQ(size, input.data.size());
            EXPECT_TRUE(out == input.data);
            EXPECT_STREQ(error.message, "");
            EXPECT_EQ(error.code, LZH8_OK);
        }
    }
}

// Every failure of the decoder carries the line vorunpack prints for the
// same bytes, and the process goes on.
TEST(Api, DecoderFailuresAreTheProgramsReportLines) {
    const bytes good = compress(text_like(30000, 4), 0, 0);
    std::vector<std::pair<std::string, bytes>> damaged = {
        {"empty", {}},
        {"three bytes", {0x40, 0x01, 0x00}},
        {"not LZH8", {0x41, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"long header alone", {0x40, 0, 0, 0, 5, 0, 0, 0}},
        {"cut in the tables", bytes(good.begin(), good.begin() + 20)},
        {"cut in the token bits", bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
    };
    bytes corrupt = good;
    // Bytes 0 to 5 stay as they were, which keeps the marker and the 24-bit size intact. The
    // decoder therefore gets past the header and fails on what follows it.
    for (std::size_t i = 6; i < 40; ++i) corrupt[i] = 0xFF;
    damaged.emplace_back("damaged tables", corrupt);
    for (const auto& [name, stream] : damaged) {
        SCOPED_TRACE(name);
        test_support::scratch_dir dir;
        test_support::write_file(dir / "in", stream);
        const test_support::program_result program =
            test_support::run_program({VORUNPACK_PATH, (dir / "in").string(), (dir / "out").string()});
        // Status 1 is the program's own failure exit. With any other status there would be no
        // report line to compare with.
        ASSERT_EQ(program.status, 1);
        // 1 MiB is far more than any size announced by these streams, so a lack of room cannot be
        // the failure that is reported.
        bytes out(1 << 20);
        std::size_t size = 0;
        lzh8_error error{};
        const int code = lzh8_decompress(stream.data(), stream.size(), out.data(), out.size(), &size, &error);
        EXPECT_NE(code, LZH8_OK);
        EXPECT_EQ(error.code, code);
        // The program's whole error output must be the message and a newline; the message itself
        // carries no newline.
        EXPECT_EQ(std::string(error.message) + "\n", program.err);
    }
}

TEST(Api, KindsOfFailure) {
    struct kind_case {
        const char* name;
        bytes stream;
        int code;
    };
    const bytes good = compress(text_like(5000, 5), 0, 0);
    // Streams are whole 4-byte words, and at most the last three bytes are padding alone. Cutting
    // four bytes therefore always removes token bits, while a cut of up to three could still
    // decode. The last case announces 5 bytes and ends before its tables.
    const std::vector<kind_case> cases = {
        {"not LZH8", {0x41, 0, 0, 0}, LZH8_E_NOT_LZH8},
        {"short", bytes(good.begin(), good.end() - 4), LZH8_E_TRUNCATED},
        {"header only", {0x40, 0x05, 0, 0}, LZH8_E_TRUNCATED},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes out(10000);
        std::size_t size = 0;
        EXPECT_EQ(lzh8_decompress(c.stream.data(), c.stream.size(), out.data(), out.size(), &size, nullptr), c.code);
    }
}

// Guard bytes around the caller's buffer: a buffer too small is a failure,
// never a write past it.
struct guarded {
    static constexpr std::size_t guard = 64;
    bytes memory;
    // The caller's region starts 64 bytes in and is followed by 64 more. Even with capacity 0,
    // data() is a valid pointer, so such a call tests the capacity and not the check for null.
    explicit guarded(std::size_t capacity) : memory(capacity + 2 * guard, 0xA5) {}
    std::uint8_t* data() { return memory.data() + guard; }
    // One loop checks both ends: i counts up from the first byte and, mirrored, down from the
    // last.
    bool guards_intact() const {
        for (std::size_t i = 0; i < guard; ++i)
            if (memory[i] != 0xA5 || memory[memory.size() - 1 - i] != 0xA5) return false;
        return true;
    }
};

TEST(Api, OutputBuffersTooSmallAreRefusedWithoutWritingPastThem) {
    for (const named_input& input : inputs()) {
        SCOPED_TRACE(input.name);
        const bytes stream = compress(input.data, 0, 0);
        // The smallest stream, that of the empty input, has 16 bytes, so size() - 1 cannot wrap.
        // The last capacity shows that an exact fit is enough and the full bound is not needed.
        for (const std::size_t capacity : {std::size_t{0}, stream.size() / 2, stream.size() - 1, stream.size()}) {
            SCOPED_TRACE("compress into " + std::to_string(capacity));
            guarded out(capacity);
            // A value that a failing call must leave alone; it is checked in the branch for
            // refusals.
            std::size_t size = 12345;
            lzh8_error error{};
            const int code =
                lzh8_compress(input.data.data(), input.data.size(), out.data(), capacity, &size, nullptr, &error);
            EXPECT_TRUE(out.guards_intact());
            if (capacity >= stream.size()) {
                EXPECT_EQ(code, LZH8_OK) << error.message;
                EXPECT_EQ(size, stream.size());
                EXPECT_EQ(0, std::memcmp(out.data(), stream.data(), stream.size()));
            } else {
                EXPECT_EQ(code, LZH8_E_OUTPUT_TOO_SMALL);
                EXPECT_EQ(size, 12345u);
                EXPECT_NE(std::string(error.message).find("output buffer too small"), std::string::npos);
            }
        }
        // For an empty input, size() - 1 below would wrap to the largest size_t.
        if (input.data.empty()) continue;
        for (const std::size_t capacity : {std::size_t{0}, input.data.size() - 1, input.data.size()}) {
            SCOPED_TRACE("decompress into " + std::to_string(capacity));
            guarded out(capacity);
            std::size_t size = 12345;
            const int code = lzh8_decompress(stream.data(), stream.size(), out.data(), capacity, &size, nullptr);
            EXPECT_TRUE(out.guards_intact());
            if (capacity >= input.data.size()) {
                EXPECT_EQ(code, LZH8_OK);
                EXPECT_EQ(0, std::memcmp(out.data(), input.data.data(), input.data.size()));
            } else {
                EXPECT_EQ(code, LZH8_E_OUTPUT_TOO_SMALL);
                EXPECT_EQ(size, 12345u);
                // Refused before anything was decoded.
                for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(out.data()[i], 0xA5);
            }
        }
    }
}

TEST(Api, TheBoundHoldsForStreamsThatCostTheMost) {
    // 65537 is one more than the largest distance. Only the last two sizes are long enough for
    // costly() to place any references.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{65537},
                                std::size_t{300000}}) {
        for (const bytes& data : {random_bytes(n, n), costly(n, n), text_like(n, n)}) {
            for (const int nonstrict : {0, 1}) {
                SCOPED_TRACE(std::to_string(n) + " bytes, form " + std::to_string(nonstrict));
                // The bound depends on the length alone, so one value has to cover all three kinds
                // of data and both forms. compress() allocates exactly this much, so a bound that
                // is too small already fails inside it.
                const std::size_t bound = lzh8_compress_bound(n);
                const bytes stream = compress(data, nonstrict, 0);
                EXPECT_LE(stream.size(), bound);
            }
        }
    }
    // 2^31 bytes is the first length that lzh8_compress refuses, and its bound is 0. One byte less
    // still has a bound, which must be larger than the input.
    EXPECT_EQ(lzh8_compress_bound(std::size_t{1} << 31), 0u);
    EXPECT_GT(lzh8_compress_bound(0x7FFFFFFF), 0x7FFFFFFFu);
}

TEST(Api, ArgumentsAreChecked) {
    // Only four bytes exist, although a call below claims 2^31. That call depends on the length
    // being refused before the input is touched.
    std::uint8_t in[4] = {1, 2, 3, 4};
    std::uint8_t out[4096];
    std::size_t size = 0;
    lzh8_error error{};
    struct options_case {
        const char* name;
        lzh8_options options;
    };
    lzh8_options reserved{};
    // One nonzero element is enough for a refusal, also when it is not the first.
    reserved.reserved[5] = 1;
    const std::vector<options_case> bad = {
        {"nonstrict 2", {2, 0, {}}}, {"nonstrict -1", {-1, 0, {}}}, {"threads -1", {0, -1, {}}}, {"reserved", reserved}};
    for (const options_case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lzh8_compress(in, sizeof in, out, sizeof out, &size, &c.options, &error), LZH8_E_INVALID_ARGUMENT);
        EXPECT_EQ(error.code, LZH8_E_INVALID_ARGUMENT);
    }
    EXPECT_EQ(lzh8_compress(nullptr, 4, out, sizeof out, &size, nullptr, nullptr), LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_compress(in, sizeof in, nullptr, 10, &size, nullptr, nullptr), LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_compress(in, sizeof in, out, sizeof out, nullptr, nullptr, nullptr), LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_decompress(nullptr, 4, out, sizeof out, &size, nullptr), LZH8_E_INVALID_ARGUMENT);
    // These bytes are no LZH8 stream either, so the code shows that the arguments are checked
    // before the header.
    EXPECT_EQ(lzh8_decoded_size(in, sizeof in, nullptr, nullptr), LZH8_E_INVALID_ARGUMENT);
    // An empty input needs no pointer.
    EXPECT_EQ(lzh8_compress(nullptr, 0, out, sizeof out, &size, nullptr, nullptr), LZH8_OK);
    // Eight header bytes, because a 24-bit size of 0 marks the long form, then one zero word for
    // each of the two empty tables: 8 + 4 + 4 = 16.
    EXPECT_EQ(size, 16u);
    // Inputs of 2^31 bytes and more are refused before anything is read.
    EXPECT_EQ(lzh8_compress(in, std::size_t{1} << 31, out, sizeof out, &size, nullptr, &error), LZH8_E_TOO_LARGE);
    EXPECT_NE(std::string(error.message).find("input too large"), std::string::npos);
}

TEST(Api, HeadersAloneGiveTheDecodedSize) {
    struct header_case {
        const char* name;
        bytes stream;
        int code;
        std::size_t size;
    };
    // Sizes are little-endian: 0c 00 00 is 12. Three zero bytes mean that four size bytes follow,
    // so 00 00 00 01 there is 2^24 = 16777216, one more than the short form can hold. The size
    // given for a failing case is not compared.
    const std::vector<header_case> cases = {
        {"short form", {0x40, 0x0c, 0x00, 0x00}, LZH8_OK, 12},
        {"largest short form", {0x40, 0xFF, 0xFF, 0xFF}, LZH8_OK, 0xFFFFFF},
        {"long form", {0x40, 0, 0, 0, 0x00, 0x00, 0x00, 0x01}, LZH8_OK, 0x1000000},
        {"long form, 4 GiB - 1", {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, LZH8_OK, 0xFFFFFFFF},
        {"long form cut", {0x40, 0, 0, 0, 1, 2}, LZH8_E_TRUNCATED, 0},
        {"three bytes", {0x40, 1, 0}, LZH8_E_TRUNCATED, 0},
        {"not LZH8", {0x39, 1, 0, 0}, LZH8_E_NOT_LZH8, 0},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t size = 0;
        EXPECT_EQ(lzh8_decoded_size(c.stream.data(), c.stream.size(), &size, nullptr), c.code);
        if (c.code == LZH8_OK && sizeof(std::size_t) >= 8) {
            EXPECT_EQ(size, c.size);
        }
    }
}

// Several threads at once, each on its own buffers, each with its own
// worker threads: the same bytes as one call at a time.
TEST(Api, CallsFromSeveralThreadsAtOnce) {
    const std::vector<named_input> all = inputs();
    // Filled before any thread starts and only read afterwards, so the threads share it without a
    // lock.
    std::vector<bytes> expected;
    for (const named_input& input : all) expected.push_back(compress(input.data, 0, 0));
    std::vector<std::thread> callers;
    // One counter per thread, allocated up front. Each thread writes its own element only, so no
    // lock is needed here either.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        callers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < all.size(); ++i) {
                    bytes out(lzh8_compress_bound(all[i].data.size()));
                    lzh8_options options{};
                    // Callers use 1, 2 or 3 workers: t = 0, 3, 6 get one, t = 1, 4, 7 two, t = 2,
                    // 5 three.
                    options.threads = 1 + t % 3;
                    std::size_t size = 0;
                    if (lzh8_compress(all[i].data.data(), all[i].data.size(), out.data(), out.size(), &size, &options,
                                      nullptr) != LZH8_OK)
                        ++wrong[t];
                    out.resize(size);
                    if (out != expected[i]) ++wrong[t];
                    bytes back(all[i].data.size());
                    if (lzh8_decompress(out.data(), out.size(), back.data(), back.size(), &size, nullptr) != LZH8_OK ||
                        back != all[i].data)
                        ++wrong[t];
                }
            }
        });
    }
    // The counters may be read only after every thread has ended.
    for (std::thread& t : callers) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(Api, VersionOfTheLibrary) {
    // Compares the library that was linked with the header this test was compiled against.
    EXPECT_EQ(lzh8_version_number(), static_cast<unsigned>(LZH8_VERSION_NUMBER));
    EXPECT_STREQ(lzh8_version_string(), LZH8_VERSION_STRING);
}

}  // namespace
