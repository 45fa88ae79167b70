// vorunpack's command line and files: usage, two files that only look alike,
// and failures of the platform calls around the decoder (positioning,
// allocation). The faults of the files around it (missing, unopenable, the
// same file, a full disk) are in faults_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "stream_builder.h"
#include "unpack_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::matches;
using test_support::names_in;
using test_support::read_file;
using test_support::row_name;
using test_support::run_program;
using test_support::scratch_dir;
using test_support::to_bytes;
using test_support::write_file;
using namespace test_support;

struct usage_row {
    const char* name;
    std::vector<std::string> arguments;  // names in the scratch directory
};

// in.lzh8 is a valid stream and kept.bin an existing file; new.bin and the
// other names do not exist. A wrong count must touch none of them.
const usage_row usage_rows[] = {
    {"NoArgument", {}},
    {"OneArgument", {"in.lzh8"}},
    {"ThreeArguments", {"in.lzh8", "new.bin", "kept.bin"}},
    {"ThreeArgumentsExistingSecond", {"in.lzh8", "kept.bin", "new.bin"}},
    {"FourArguments", {"in.lzh8", "new.bin", "other", "more"}},
};

class Usage : public testing::TestWithParam<usage_row> {};

TEST_P(Usage, PrintsBannerAndTouchesNothing) {
    scratch_dir dir;
    const bytes stream = fixture("abcabcabcabc.lzh8");
    write_file(dir / "in.lzh8", stream);
    write_file(dir / "kept.bin", std::string("keep me"));
    std::vector<std::string> argv{unpack_program};
    for (const std::string& name : GetParam().arguments) argv.push_back((dir / name).string());

    const auto result = run_program(argv);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "vorunpack 0.8 Nov  2 2009\n\nUsage: " + unpack_program + " infile outfile\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.lzh8", "kept.bin"}));
    EXPECT_EQ(read_file(dir / "in.lzh8"), stream);
    EXPECT_EQ(read_file(dir / "kept.bin"), to_bytes("keep me"));
}

INSTANTIATE_TEST_SUITE_P(ArgumentCounts, Usage, testing::ValuesIn(usage_rows),
                         row_name{});

// Two different files with the same name and content are not the same file.
TEST(SameFile, DistinctFilesWithEqualNamesAndContentDecode) {
    scratch_dir dir;
    fs::create_directory(dir / "one");
    fs::create_directory(dir / "two");
    const bytes stream = fixture("abcabcabcabc.lzh8");
    write_file(dir / "one/x.lzh8", stream);
    write_file(dir / "two/x.lzh8", stream);
    const auto result = run_program({unpack_program, (dir / "one/x.lzh8").string(), (dir / "two/x.lzh8").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "two/x.lzh8"), to_bytes("abcabcabcabc"));
    EXPECT_EQ(read_file(dir / "one/x.lzh8"), stream);
}

// FIFOs and address-space limits are POSIX matters.
#if !defined(_WIN32)
// A FIFO opens like a file but cannot be positioned: it is read as far as
// the decoder needs, and a stream cut short in it fails as in a file. The
// runner writes the stream into it while the program runs.
TEST(UnseekableInput, IsReadAsFarAsTheDecoderNeeds) {
    scratch_dir dir;
    const fs::path fifo = dir / "in.fifo";
    test_support::make_fifo(fifo);
    const bytes stream = fixture("abcabcabcabc.lzh8");
    // All but the last token word: the decoder needs the rest.
    const std::string cut(stream.begin(), stream.end() - 4);
    test_support::run_options options;
    options.fifos = {{fifo.string(), &cut, nullptr}};
    write_file(dir / "out.bin", std::string("stale"));
    const auto result = run_program({unpack_program, fifo.string(), (dir / "out.bin").string()}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(matches(result.err, eof_report("get_byte"))) << result.err;
    EXPECT_EQ(read_file(dir / "out.bin"), bytes{});
}

// Under a 256 MiB address-space limit a 4 GiB output buffer cannot be had on
// any machine. The buffer is allocated before the tables are read, so a bare
// 8-byte header fails with the allocation report, not with end of file.
class AddressLimit : public testing::Test {
protected:
    void SetUp() override {
        if (test_support::address_sanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
        if (test_support::under_emulator())
            GTEST_SKIP() << "the emulator gives its program memory beyond its own address-space limit";
    }
    test_support::program_result unpack_limited(const fs::path& input, const fs::path& output) {
        return run_program({ADDRESS_LIMIT_PATH, "268435456", unpack_program, input.string(), output.string()});
    }
};

TEST_F(AddressLimit, OrdinaryStreamStillDecodes) {
    scratch_dir dir;
    write_file(dir / "in.lzh8", fixture("abcabcabcabc.lzh8"));
    const auto result = unpack_limited(dir / "in.lzh8", dir / "out.bin");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir / "out.bin"), to_bytes("abcabcabcabc"));
}

// Sizes at the top of the 32-bit range: on a 32-bit system the buffer's
// size plus its copy slack would wrap around to a few bytes there.
TEST_F(AddressLimit, HugeDecodedSizeFailsToAllocate) {
    for (const std::uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF0u, 0x80000000u}) {
        SCOPED_TRACE(size);
        scratch_dir dir;
        write_file(dir / "in.lzh8", test_support::long_header(size));
        write_file(dir / "out.bin", std::string("stale"));
        const auto result = unpack_limited(dir / "in.lzh8", dir / "out.bin");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(matches(result.err, decoder_call_report("malloc: Cannot allocate memory")))
            << result.err;
        EXPECT_EQ(read_file(dir / "out.bin"), bytes{});
    }
}

#endif  // !_WIN32

}  // namespace
