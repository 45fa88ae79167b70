// What each program does when the files around it are wrong: the exact
// status and report, and what becomes of the output file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "stream_builder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::read_file;
using test_support::run_program;
using test_support::scratch_dir;
using test_support::write_file;

// What a case expects at the output path once the program has failed: no file there, a file of
// zero bytes, or the bytes of STALE still in place. With `any` the path is not examined, which
// suits a device, a directory, or an output that is the input itself and so is covered by the
// input comparison. `untouched` holds only if the case's arrange function wrote STALE to "out".
enum class output_after { absent, empty, untouched, any };

// One row of the table in all_cases(). Rows are brace-initialized, so the order of the fields
// matters. `arrange` is a plain function pointer, called with a new directory for each row, so
// several programs can share one arrangement.
struct fault_case {
    const char* name;
    const char* program;
    // Builds the files in `dir` and returns the two arguments.
    std::vector<std::string> (*arrange)(const scratch_dir& dir);
    // The test searches rather than matches, so each pattern carries its own ^ and $; without them
    // extra text on standard error would go unnoticed. Source line numbers are matched as [0-9]+,
    // so that editing the programs does not break the cases.
    const char* report;  // the whole of standard error, as a regex
    output_after output;
};

// Despite the wording, the `untouched` cases require exactly these bytes to survive; in the
// `empty` cases they make sure that there was something to truncate.
const std::string STALE = "stale output that must not survive";

// A small valid stream: "abcabcabcabc".
const bytes ABC_STREAM = {0x40, 0x0c, 0x00, 0x00, 0x02, 0x00, 0x00, 0x60, 0x30, 0x26, 0x13, 0x11,
                          0x8e, 0x0c, 0x00, 0x00, 0x00, 0xc0, 0x84, 0x00, 0x1b, 0x80, 0x00, 0x00};

std::vector<std::string> args(const scratch_dir& dir, const std::string& in, const std::string& out) {
    // rfind with position 0 tests only the first character: "/dev/full" starts with a slash and is
    // passed as it stands, while "out" becomes a path inside `dir`. The input is placed under
    // `dir` in either case.
    return {(dir / in).string(), out.rfind('/', 0) == 0 ? out : (dir / out).string()};
}

// On Linux, writes to /dev/full fail with "No space left on device", which gives a full disk
// without filling one.
std::vector<std::string> text_to_full(const scratch_dir& dir) {
    write_file(dir / "in", std::string("abcabcabcabc"));
    return args(dir, "in", "/dev/full");
}
std::vector<std::string> empty_to_full(const scratch_dir& dir) {
    write_file(dir / "in", std::string());
    return args(dir, "in", "/dev/full");
}
// The 12 decoded bytes fit in the stream's buffer, so the failure appears only when closing
// flushes them.
std::vector<std::string> stream_to_full(const scratch_dir& dir) {
    write_file(dir / "in", ABC_STREAM);
    return args(dir, "in", "/dev/full");
}
// 64 KiB of one byte: the decoded bytes go out in one write larger than the
// stream's buffer, so the write itself fails, not the close.
std::vector<std::string> big_stream_to_full(const scratch_dir& dir) {
    // One literal 'x' (code 0), then copies of 258 at distance 1 (codes 1, 1).
    lzh8_test::bit_appender tokens;
    tokens.put_code("0");
    // One literal and 300 copies stand for 1 + 300 * 258 = 77401 bytes, more than the 65536 that
    // the header declares; 255 copies would already reach it. Each copy takes two bits, one for
    // the length code and one for the distance code.
    for (int i = 0; i < 300; ++i) tokens.put_code("11");
    // The parts must follow in stream order: header, length table, distance table, tokens. The 601
    // token bits are zero-filled to 76 bytes, a whole number of 32-bit words.
    write_file(dir / "in", lzh8_test::concat({lzh8_test::short_header(65536),
                                              lzh8_test::length_table_section({0x180, 'x', 511}),
                                              lzh8_test::displen_table_section({0x18, 0, 0}),
                                              tokens.to_bytes(4)}));
    return args(dir, "in", "/dev/full");
}
std::vector<std::string> output_is_directory(const scratch_dir& dir) {
    write_file(dir / "in", ABC_STREAM);
    fs::create_directory(dir / "out");
    return args(dir, "in", "out");
}
// The stale output tells the programs apart: the compressors must leave it alone, the decompressor
// empties it.
std::vector<std::string> input_is_directory(const scratch_dir& dir) {
    fs::create_directory(dir / "in");
    write_file(dir / "out", STALE);
    return args(dir, "in", "out");
}
std::vector<std::string> same_file(const scratch_dir& dir) {
    write_file(dir / "in", ABC_STREAM);
    return args(dir, "in", "in");
}
// The two names differ but lead to one file, so comparing path strings would not detect it.
std::vector<std::string> same_file_by_link(const scratch_dir& dir) {
    write_file(dir / "in", ABC_STREAM);
    fs::create_hard_link(dir / "in", dir / "out");
    return args(dir, "in", "out");
}
std::vector<std::string> missing_input(const scratch_dir& dir) {
    write_file(dir / "out", STALE);
    return args(dir, "missing", "out");
}
std::vector<std::string> missing_input_no_output(const scratch_dir& dir) { return args(dir, "missing", "out"); }
// Opening and reading both work here, so the failure comes from the contents, after the output has
// been opened and emptied.
std::vector<std::string> not_a_stream(const scratch_dir& dir) {
    write_file(dir / "in", std::string("plain text, not a stream"));
    write_file(dir / "out", STALE);
    return args(dir, "in", "out");
}

const char* const COMPRESSORS[] = {VORPACK_PATH, VORPACK_NONSTRICT_PATH};

std::vector<fault_case> all_cases() {
    std::vector<fault_case> cases;
    for (const char* pack : COMPRESSORS) {
        // The header is buffered; positioning for the first table section
        // flushes it, and that is where the full disk shows.
        cases.push_back({"full disk", pack, text_to_full,
                         "^0 bytes done \\(0%\\)\nfile_io\\.cpp:[0-9]+:put_bytes_seek:fseek: No space left on device\n$",
                         output_after::any});
        // With no input bytes there is no progress line, and the failure is reported from a
        // different function than for the text input.
        cases.push_back({"full disk, empty input", pack, empty_to_full,
                         "^file_io\\.cpp:[0-9]+:put_32_le_seek:fseek: No space left on device\n$", output_after::any});
        cases.push_back({"output is a directory", pack, output_is_directory,
                         "^main\\.cpp:[0-9]+:main:fopen: Is a directory\n$", output_after::any});
        cases.push_back({"input is a directory", pack, input_is_directory,
                         "^main\\.cpp:[0-9]+:main:fopen: Is a directory\n$", output_after::untouched});
        cases.push_back({"same file", pack, same_file,
                         "^main\\.cpp:[0-9]+:main: input and output are the same file\n$", output_after::any});
        cases.push_back({"same file by hard link", pack, same_file_by_link,
                         "^main\\.cpp:[0-9]+:main: input and output are the same file\n$", output_after::any});
        cases.push_back({"missing input keeps the output", pack, missing_input,
                         "^main\\.cpp:[0-9]+:main:fopen: No such file or directory\n$", output_after::untouched});
        cases.push_back({"missing input creates nothing", pack, missing_input_no_output,
                         "^main\\.cpp:[0-9]+:main:fopen: No such file or directory\n$", output_after::absent});
    }
    const char* unpack = VORUNPACK_PATH;
    cases.push_back({"full disk at close", unpack, stream_to_full,
                     "^main\\.cpp:[0-9]+:main:fclose: No space left on device\n$", output_after::any});
    cases.push_back({"full disk at write", unpack, big_stream_to_full,
                     "^file_io\\.cpp:[0-9]+:put_bytes:fwrite: fwrite: No space left on device\n$", output_after::any});
    cases.push_back({"output is a directory", unpack, output_is_directory,
                     "^main\\.cpp:[0-9]+:main:fopen: Is a directory\n$", output_after::any});
    // The decompressor opens its output before the first read shows that
    // the input is a directory: the stale output is emptied.
    cases.push_back({"input is a directory", unpack, input_is_directory,
                     "^file_io\\.cpp:[0-9]+:get_32_le:fread: fread: Is a directory\n$", output_after::empty});
    cases.push_back({"same file", unpack, same_file,
                     "^main\\.cpp:[0-9]+:main: input and output are the same file\n$", output_after::any});
    cases.push_back({"same file by hard link", unpack, same_file_by_link,
                     "^main\\.cpp:[0-9]+:main: input and output are the same file\n$", output_after::any});
    cases.push_back({"missing input keeps the output", unpack, missing_input,
                     "^main\\.cpp:[0-9]+:main:fopen: No such file or directory\n$", output_after::untouched});
    cases.push_back({"missing input creates nothing", unpack, missing_input_no_output,
                     "^main\\.cpp:[0-9]+:main:fopen: No such file or directory\n$", output_after::absent});
    cases.push_back({"unusable input empties the output", unpack, not_a_stream,
                     "^lzh8_decode\\.cpp:[0-9]+:analyze_LZH8: not LZH8\n$", output_after::empty});
    return cases;
}

TEST(CommandLineFaults, EachFaultHasItsReportStatusAndOutput) {
    for (const fault_case& c : all_cases()) {
        SCOPED_TRACE(std::string(fs::path(c.program).filename()) + ": " + c.name);
        scratch_dir dir;
        std::vector<std::string> argv = c.arrange(dir);
        // Both paths are copied out before the program's name is inserted at the front, which
        // shifts the arguments by one.
        const fs::path input = argv[0];
        const fs::path output = argv[1];
        // False for a missing input and for a directory, neither of which has bytes to compare
        // afterwards.
        const bool input_file = fs::is_regular_file(input);
        const bytes input_before = input_file ? read_file(input) : bytes{};
        argv.insert(argv.begin(), c.program);

        const test_support::program_result result = run_program(argv);

        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(std::regex_search(result.err, std::regex(c.report))) << "stderr: " << result.err;
        // Every failure leaves the input as it was, whatever the output path.
        if (input_file) EXPECT_EQ(read_file(input), input_before);
        switch (c.output) {
            case output_after::absent: EXPECT_FALSE(fs::exists(output)); break;
            // file_size throws when the file does not exist, so a missing output cannot pass for
            // an empty one.
            case output_after::empty: EXPECT_EQ(fs::file_size(output), 0u); break;
            case output_after::untouched: EXPECT_EQ(read_file(output), test_support::to_bytes(STALE)); break;
            case output_after::any: break;
        }
    }
}

}  // namespace
