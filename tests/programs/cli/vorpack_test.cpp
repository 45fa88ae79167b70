// Both compressor programs at the command line: usage, the refusal of an
// input too large, the exact streams of the fixtures (tests/fixtures), both
// header forms, progress lines, and round trips through vorunpack. The faults of
// the files around them are in faults_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gtest_support.h"
#include "unpack_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::hex;
using test_support::matches;
using test_support::periodic;
using test_support::program_result;
using test_support::random_bytes;
using test_support::run_program;
using test_support::scratch_dir;
using test_support::seeded_random;
using test_support::to_bytes;

struct program {
    const char* name;
    const char* path;
    const char* banner;
};

// Names the build in test output instead of dumping the record's bytes.
void PrintTo(const program& tool, std::ostream* os) { *os << tool.name; }

const program strict_program{"strict", VORPACK_PATH, "vorpack 0.8 Nov  2 2009\n"};
const program nonstrict_program{"nonstrict", VORPACK_NONSTRICT_PATH, "vorpack 0.8 nonstrict Nov  2 2009\n"};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const char* const progress_line = "^[0-9]+ bytes done \\([0-9]+%\\)$";

// Everything on standard error is a progress line, and the text ends with a
// newline (or is empty).
bool only_progress(const std::string& err) {
    if (!err.empty() && err.back() != '\n') return false;
    for (const std::string& line : lines_of(err))
        if (!matches(line, progress_line)) return false;
    return true;
}

class CompressorCli : public testing::TestWithParam<program> {
protected:
    const program& tool() const { return GetParam(); }

    program_result compress(const fs::path& in, const fs::path& out) const {
        return run_program({tool().path, in.string(), out.string()});
    }

    // Compresses `input` and expands the result again with vorunpack; the
    // stream must have the form every compressor output has.
    void round_trip(const bytes& input) const {
        scratch_dir dir;
        test_support::write_file(dir / "in", input);
        const program_result packed = compress(dir / "in", dir / "packed");
        ASSERT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(packed.out, "");
        EXPECT_TRUE(only_progress(packed.err)) << packed.err;
        const bytes stream = test_support::read_file(dir / "packed");
        ASSERT_GE(stream.size(), 12u);
        EXPECT_EQ(stream.size() % 4, 0u);
        EXPECT_EQ(stream[0], 0x40);
        const std::uint32_t short_size = stream[1] | stream[2] << 8 | stream[3] << 16;
        if (input.size() >= 1 && input.size() <= 0xFFFFFF) {
            EXPECT_EQ(short_size, input.size());
        } else {
            EXPECT_EQ(short_size, 0u);
            const std::uint32_t long_size = static_cast<std::uint32_t>(stream[4] | stream[5] << 8 | stream[6] << 16) |
                                            static_cast<std::uint32_t>(stream[7]) << 24;
            EXPECT_EQ(long_size, input.size());
        }
        const program_result unpacked = run_program({VORUNPACK_PATH, (dir / "packed").string(), (dir / "back").string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        const bytes back = test_support::read_file(dir / "back");
        ASSERT_EQ(back.size(), input.size());
        EXPECT_TRUE(back == input) << "the round trip changed the content";
    }

    // round_trip on each of `files` that can be read; one that cannot (a
    // file only root may read, say) is passed over.
    void round_trip_files(const std::vector<fs::path>& files) const {
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            bytes content;
            try {
                content = test_support::read_file(file);
            } catch (const std::exception&) {
                continue;
            }
            round_trip(content);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Builds, CompressorCli, testing::Values(strict_program, nonstrict_program),
                         [](const testing::TestParamInfo<program>& param) { return std::string(param.param.name); });

// ---- usage and failures ---------------------------------------------------

TEST_P(CompressorCli, WrongArgumentCountPrintsUsage) {
    scratch_dir dir;
    test_support::write_file(dir / "in", std::string("data"));
    const std::vector<std::vector<std::string>> argument_lists = {
        {},
        {(dir / "in").string()},
        {(dir / "in").string(), (dir / "out").string(), (dir / "extra").string()},
    };
    for (const auto& arguments : argument_lists) {
        SCOPED_TRACE(std::to_string(arguments.size()) + " arguments");
        std::vector<std::string> argv = {tool().path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const program_result result = run_program(argv);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, std::string(tool().banner) + "\nUsage: " + tool().path + " infile outfile\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(test_support::names_in(dir.path()), std::vector<std::string>{"in"});
        EXPECT_EQ(test_support::read_file(dir / "in"), to_bytes("data"));
    }
}

TEST_P(CompressorCli, InputOfTwoGibibytesIsRefused) {
    scratch_dir dir;
    {
        std::FILE* created = std::fopen((dir / "huge").string().c_str(), "wb");
        ASSERT_NE(created, nullptr);
        std::fclose(created);
    }
    std::error_code error;
    fs::resize_file(dir / "huge", std::uintmax_t{1} << 31, error);
    if (error) GTEST_SKIP() << "cannot make a sparse file here: " << error.message();
    const program_result result = compress(dir / "huge", dir / "out");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(matches(result.err, test_support::message_pattern("main.cpp", "main", "input too large"))) << result.err;
}

// ---- exact output ---------------------------------------------------------

struct exact_case {
    const char* fixture;  // the stream in tests/fixtures
    bytes input;
    bytes expected;
};

// Both forms write the same stream for these inputs: no back-reference of
// distance 1 or beyond 32768 bytes is there to take.
TEST_P(CompressorCli, WritesTheFixturesByteForByte) {
    const std::vector<exact_case> cases = {
        {"empty.lzh8", {}, {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"byte_41.lzh8",
         {0x41},
         {0x40, 0x01, 0x00, 0x00, 0x01, 0x00, 0xc0, 0x10, 0x48, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
          0x00, 0x00, 0x00}},
        {"abcabcabcabc.lzh8",
         to_bytes("abcabcabcabc"),
         {0x40, 0x0c, 0x00, 0x00, 0x02, 0x00, 0x00, 0x60, 0x30, 0x26, 0x13, 0x11,
          0x8e, 0x0c, 0x00, 0x00, 0x00, 0xc0, 0x84, 0x00, 0x1b, 0x80, 0x00, 0x00}},
    };
    for (const exact_case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(hex(test_support::fixture(c.fixture)), hex(c.expected));
        scratch_dir dir;
        test_support::write_file(dir / "in", c.input);
        const program_result result = compress(dir / "in", dir / "out");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.input.empty() ? "" : "0 bytes done (0%)\n");
        EXPECT_EQ(hex(test_support::read_file(dir / "out")), hex(c.expected));
    }
}

// An existing output is emptied, not written over in place.
TEST_P(CompressorCli, ExistingOutputIsReplaced) {
    scratch_dir dir;
    test_support::write_file(dir / "in", bytes{0x41});
    test_support::write_file(dir / "out", bytes(1000, 0xEE));
    const program_result result = compress(dir / "in", dir / "out");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test_support::read_file(dir / "out").size(), 20u);
}

// The largest size of the short header and the smallest of the long one;
// zero bytes, so the parse is quick.
TEST_P(CompressorCli, HeaderFormAtTheSixteenMebibyteBoundary) {
    const std::vector<std::pair<std::uintmax_t, bytes>> cases = {
        {0xFFFFFF, {0x40, 0xFF, 0xFF, 0xFF}},
        {0x1000000, {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const auto& [size, header] : cases) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        scratch_dir dir;
        test_support::write_file(dir / "in", bytes{});
        fs::resize_file(dir / "in", size);
        const program_result packed = compress(dir / "in", dir / "packed");
        ASSERT_EQ(packed.status, 0) << packed.err;
        const bytes stream = test_support::read_file(dir / "packed");
        ASSERT_GE(stream.size(), header.size());
        EXPECT_EQ(hex(bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(header.size()))), hex(header));
        const program_result unpacked =
            run_program({VORUNPACK_PATH, (dir / "packed").string(), (dir / "back").string()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        const bytes back = test_support::read_file(dir / "back");
        EXPECT_EQ(back.size(), size);
        EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

bytes words(seeded_random& random, std::size_t n) {
    static const char* const vocabulary[] = {"the ",   "of ",    "and ",  "to ",    "in ",      "is ",
                                             "that ",  "for ",   "it ",   "as ",    "with ",    "was ",
                                             "table ", "tree ",  "code ", "bits ",  "stream ",  "window ",
                                             "match ", "token ", ". ",    ",\n",    "symbol ",  "length "};
    return test_support::words(random, n, vocabulary);
}

TEST_P(CompressorCli, ProgressLinesEveryQuarterMebibyte) {
    seeded_random random(77);
    const bytes input = words(random, 3 * 1024 * 1024 + 12345);
    scratch_dir dir;
    test_support::write_file(dir / "in", input);
    const program_result result = compress(dir / "in", dir / "out");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n');
    const std::vector<std::string> lines = lines_of(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "0 bytes done (0%)");
    const std::regex shape("^([0-9]+) bytes done \\(([0-9]+)%\\)$");
    long long previous = -1;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, shape));
        const long long done = std::stoll(parts[1].str());
        if (previous >= 0) {
            EXPECT_GE(done, previous + 262144);
            EXPECT_LT(done, previous + 262144 + 258);
        }
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.0f", static_cast<double>(done) / static_cast<double>(input.size()) * 100);
        EXPECT_EQ(parts[2].str(), percent);
        previous = done;
    }
    // No further line was due: every token after the last line starts
    // within a step of it.
    EXPECT_LT(static_cast<long long>(input.size()) - previous, 262144 + 258);
    EXPECT_GE(lines.size(), 12u);
}

// ---- round trips ----------------------------------------------------------

// Runs of lengths around multiples of 258, each between two other bytes.
bytes runs_near_the_match_limit() {
    bytes out;
    std::uint8_t value = 1;
    for (const std::size_t run : {1u, 2u, 3u, 4u, 5u, 257u, 258u, 259u, 260u, 261u, 262u, 515u, 516u, 517u, 518u,
                                  519u, 773u, 774u, 775u, 776u, 1032u, 5000u}) {
        out.push_back('|');
        out.insert(out.end(), run, value);
        value = static_cast<std::uint8_t>(value * 3 + 7);
    }
    return out;
}

// Random bytes, then a copy of 300 of them from exactly `distance` back.
bytes repeat_at(std::size_t distance, std::uint64_t seed) {
    seeded_random random(seed);
    bytes out = random_bytes(random, distance + 500);
    const std::size_t from = out.size() - distance;
    for (std::size_t i = 0; i < 300; ++i) out.push_back(out[from + i]);
    const bytes tail = random_bytes(random, 100);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Copies of every length 3..258 at distances of every bit width, so that all
// length symbols and (in the nonstrict build) all displens occur.
bytes every_length_and_width() {
    seeded_random random(258);
    bytes out = random_bytes(random, 70000);
    for (std::size_t length = 3; length <= 258; ++length) {
        const std::size_t width = length % 17;
        const std::size_t distance = width == 0 ? 1 : (std::size_t{1} << (width - 1)) + 1 + random.below(1u << (width - 1));
        const std::size_t from = out.size() - distance;
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
        out.push_back(static_cast<std::uint8_t>(random.next()));
        out.push_back(static_cast<std::uint8_t>(random.next()));
    }
    return out;
}

TEST_P(CompressorCli, GeneratedInputsRoundTrip) {
    seeded_random random(2009);
    bytes ascending;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) ascending.push_back(static_cast<std::uint8_t>(b));
    const std::vector<std::pair<std::string, bytes>> inputs = {
        {"empty", {}},
        {"one byte", {0xFF}},
        {"two bytes", {0, 0}},
        {"three equal bytes", {7, 7, 7}},
        {"258 equal bytes", bytes(258, 'a')},
        {"259 equal bytes", bytes(259, 'a')},
        {"runs near the match limit", runs_near_the_match_limit()},
        {"period 2", periodic("ab", 10000)},
        {"period 3", periodic("abc", 10001)},
        {"period 7", periodic("0123456", 9999)},
        {"repeat 32768 back", repeat_at(32768, 1)},
        {"repeat 32769 back", repeat_at(32769, 2)},
        {"repeat 65536 back", repeat_at(65536, 3)},
        {"repeat 65537 back", repeat_at(65537, 4)},
        {"two-letter random", random_bytes(random, 200000, 2, 'a')},
        {"random bytes", random_bytes(random, 300000)},
        {"text", words(random, 400000)},
        {"all byte values", ascending},
        {"every length and width", every_length_and_width()},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        round_trip(input);
    }
}

// Real files differ from anything generated here; whatever this machine
// has is used, within a budget that keeps the suite quick. Symbolic links
// are passed over: the same file under two names adds nothing.
std::vector<fs::path> files_in(const fs::path& dir, std::uintmax_t min_size, std::uintmax_t max_size,
                               std::uintmax_t budget, std::size_t max_files) {
    std::vector<fs::path> found;
    std::uintmax_t total = 0;
    for (const fs::path& path : test_support::regular_files_in(dir)) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        if (error || size < min_size || size > max_size || total + size > budget) continue;
        found.push_back(path);
        total += size;
        if (found.size() == max_files) break;
    }
    return found;
}

TEST_P(CompressorCli, LicenseTextsRoundTrip) {
    const std::vector<fs::path> files = files_in("/usr/share/common-licenses", 1, 1 << 20, 1 << 20, 40);
    if (files.empty()) GTEST_SKIP() << "no license texts on this machine";
    round_trip_files(files);
}

TEST_P(CompressorCli, ProgramFilesRoundTrip) {
    const std::vector<fs::path> files = files_in("/usr/bin", 16 << 10, 1 << 20, 3 << 20, 8);
    if (files.empty()) GTEST_SKIP() << "no programs found on this machine";
    round_trip_files(files);
}

}  // namespace

#if !defined(_WIN32)
// Success is monotonic in memory, at any CPU count: under an address-space
// limit (ulimit -v), vorpack on 3 MB of mixed data (random bytes, text and
// pieces of a two-letter alphabet, so that the suffix-array guard takes
// part) succeeds at every limit from the least one at which it succeeds on
// one CPU up, on one CPU and on seven, with the same bytes. An optional
// allocation (huge-page alignment, the guard's arrays, worker threads) that
// took room the tokens needed later made runs fail at a looser limit than a
// tighter one: 8,000 KiB and 9,000 KiB failed where 6,000 and 10,000 held.
namespace {

TEST(VorpackMemory, SuccessIsMonotonicInTheAddressSpaceAtAnyCpuCount) {
    if (test_support::address_sanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
    if (test_support::under_emulator()) GTEST_SKIP() << "the emulator gives its program memory beyond the limit";
    const char* const taskset = "/usr/bin/taskset";
    if (!fs::exists(taskset)) GTEST_SKIP() << "no " << taskset << " to choose the CPUs";
    seeded_random r(2027);
    bytes input;
    while (input.size() < 3000000) {
        const std::uint32_t kind = r.below(3);
        for (std::uint32_t k = 200 + r.below(3000); k > 0; --k)
            input.push_back(static_cast<std::uint8_t>(kind == 0 ? r.below(256)
                                                      : kind == 1 ? "the window of tokens\n"[r.below(21)]
                                                                  : (r.below(2) != 0 ? 'a' : 'b')));
    }
    scratch_dir dir;
    test_support::write_file(dir / "in", input);
    ASSERT_EQ(run_program({VORPACK_PATH, (dir / "in").string(), (dir / "expected").string()}).status, 0);
    const bytes expected = test_support::read_file(dir / "expected");
    const auto run = [&](long kib, const char* cpus) {
        const std::string out = (dir / "out").string();
        std::remove(out.c_str());
        const program_result result = run_program({ADDRESS_LIMIT_PATH, std::to_string(kib * 1024), taskset, "-c", cpus,
                                                   VORPACK_PATH, (dir / "in").string(), out});
        if (result.status == 0) {
            EXPECT_EQ(test_support::read_file(dir / "out"), expected) << kib << " KiB, CPUs " << cpus;
        }
        return result.status;
    };
    // The least limit, to 250 KiB, at which one CPU succeeds, were success
    // monotonic; the sweep checks that it is.
    long low = 1000;
    long high = 256 * 1024;
    ASSERT_EQ(run(high, "0"), 0) << "no limit is enough";
    while (high - low > 250) {
        const long mid = (low + high) / 2;
        (run(mid, "0") == 0 ? high : low) = mid;
    }
    for (long kib = high; kib <= high + 12000; kib += 500) {
        for (const char* cpus : {"0", "0-6"}) {
            const int status = run(kib, cpus);
            EXPECT_EQ(status, 0) << "failed at " << kib << " KiB on CPUs " << cpus << ", one CPU succeeding at " << high;
        }
    }
}

}  // namespace
#endif
