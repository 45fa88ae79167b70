// What each program does when the files around it are wrong: the exact
// status and report, what becomes of the output file, and that nothing else
// in its directory changes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "stream_builder.h"
#include "unpack_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::read_file;
using test_support::run_program;
using test_support::scratch_dir;
using test_support::write_file;

enum class output_after {
    absent,     // no file at the output path
    emptied,    // an empty regular file
    unchanged,  // what was arranged there: stale bytes, a directory, the input itself
    device,     // a device outside the scratch directory: nothing to look at
};

struct files {
    fs::path input;
    fs::path output;
};

// The programs a case applies to, as a set.
enum program_set : unsigned { VORPACK = 1, VORPACK_NONSTRICT = 2, VORUNPACK = 4, PACKERS = 3, ALL = 7 };

struct fault_case {
    program_set programs;
    const char* name;
    files (*arrange)(const fs::path& dir);  // builds the files in `dir`
    std::string report;                     // the whole of standard error, as a regex
    int status;
    output_after output;
};

const std::string STALE = "stale output that must not survive";

// A valid stream ("abcabcabcabc") is also a valid input to the compressors,
// so that with it only the arranged fault can fail a run.
bytes good_input() { return test_support::fixture("abcabcabcabc.lzh8"); }

files good_input_to(const fs::path& dir, const fs::path& output) {
    write_file(dir / "in", good_input());
    return {dir / "in", output};
}

[[maybe_unused]] files to_full_device(const fs::path& dir, const bytes& input) {
    write_file(dir / "in", input);
    return {dir / "in", "/dev/full"};
}

// 300000 bytes that hardly repeat: more than one progress step of input,
// and a stream far larger than the output's buffer.
[[maybe_unused]] bytes random_input() { return test_support::random_bytes(300000, 5); }

// 65536 decoded bytes, far more than the output's buffer holds, so the one
// write of the decoded bytes fails rather than the close.
[[maybe_unused]] bytes large_stream() {
    using namespace test_support;
    test_support::token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
    tokens.literal('a');
    for (int i = 0; i < 254; ++i) tokens.copy(258, 1);
    tokens.copy(3, 1);
    return assemble(test_support::short_header(static_cast<std::uint32_t>(tokens.decoded().size())),
                    four_symbol_lengths(), six_displens(), tokens);
}

files missing_input_stale_output(const fs::path& dir) {
    write_file(dir / "out", STALE);
    return {dir / "missing", dir / "out"};
}
files missing_input_no_output(const fs::path& dir) { return {dir / "missing", dir / "out"}; }
files output_in_missing_folder(const fs::path& dir) { return good_input_to(dir, dir / "missing" / "out"); }
files output_is_directory(const fs::path& dir) {
    fs::create_directory(dir / "out");
    return good_input_to(dir, dir / "out");
}
files input_is_directory(const fs::path& dir) {
    fs::create_directory(dir / "in");
    write_file(dir / "out", STALE);
    return {dir / "in", dir / "out"};
}
files not_a_stream(const fs::path& dir) {
    write_file(dir / "in", std::string("plain text, not a stream"));
    write_file(dir / "out", STALE);
    return {dir / "in", dir / "out"};
}

// Opening the output truncates it, so every name of the input must be seen
// through before that.
files same_path(const fs::path& dir) { return good_input_to(dir, dir / "in"); }
files same_file_through_dot(const fs::path& dir) { return good_input_to(dir, dir / "." / "in"); }
files same_file_through_dot_dot(const fs::path& dir) {
    fs::create_directory(dir / "data");
    write_file(dir / "data" / "in", good_input());
    return {dir / "data" / "in", dir / "data" / ".." / "data" / "." / "in"};
}
[[maybe_unused]] files output_symlink_to_input(const fs::path& dir) {
    fs::create_symlink(dir / "in", dir / "link");
    return good_input_to(dir, dir / "link");
}
[[maybe_unused]] files input_symlink_to_output(const fs::path& dir) {
    files f = good_input_to(dir, dir / "in");
    fs::create_symlink(dir / "in", dir / "link");
    return {dir / "link", f.output};
}
files output_hard_link_to_input(const fs::path& dir) {
    files f = good_input_to(dir, dir / "out");
    fs::create_hard_link(dir / "in", dir / "out");
    return f;
}

[[maybe_unused]] files one_byte_to_full(const fs::path& dir) { return to_full_device(dir, {'A'}); }
[[maybe_unused]] files text_to_full(const fs::path& dir) { return to_full_device(dir, test_support::to_bytes("abcabcabcabc")); }
[[maybe_unused]] files empty_to_full(const fs::path& dir) { return to_full_device(dir, {}); }
[[maybe_unused]] files random_to_full(const fs::path& dir) { return to_full_device(dir, random_input()); }
[[maybe_unused]] files stream_to_full(const fs::path& dir) { return to_full_device(dir, good_input()); }
[[maybe_unused]] files large_stream_to_full(const fs::path& dir) { return to_full_device(dir, large_stream()); }

std::string open_failure(const std::string& system_text) {
    return test_support::report_pattern("main.cpp", "main", "fopen: " + system_text);
}
const std::string SAME_FILE = test_support::message_pattern("main.cpp", "main", "input and output are the same file");
[[maybe_unused]] std::string no_space(const char* function, const char* operation) {
    return test_support::report_pattern("file_io.cpp", function, std::string(operation) + ": No space left on device");
}
// `report` after the lines `printed`.
[[maybe_unused]] std::string after(const char* printed, const std::string& report) {
    return "^" + test_support::regex_escape(printed) + report.substr(1);
}

const fault_case FAULT_CASES[] = {
    // The input is opened before the output, so a missing input leaves no
    // output behind, and an existing one as it was.
    {ALL, "missing input keeps the output", missing_input_stale_output, open_failure("No such file or directory"), 1,
     output_after::unchanged},
    {ALL, "missing input creates nothing", missing_input_no_output, open_failure("No such file or directory"), 1,
     output_after::absent},
    {ALL, "output in a missing folder", output_in_missing_folder, open_failure("No such file or directory"), 1,
     output_after::absent},
#if defined(_WIN32)
    // Windows refuses to open a directory as a file at all, with its own
    // words, so the output is never opened.
    {ALL, "output is a directory", output_is_directory, open_failure("Permission denied"), 1, output_after::unchanged},
    {ALL, "input is a directory", input_is_directory, open_failure("Permission denied"), 1, output_after::unchanged},
#else
    {ALL, "output is a directory", output_is_directory, open_failure("Is a directory"), 1, output_after::unchanged},

    // The compressors refuse a directory before they open the output; the
    // decompressor opens its output before the first read shows that the
    // input is a directory, so the stale output is emptied.
    {PACKERS, "input is a directory", input_is_directory, open_failure("Is a directory"), 1, output_after::unchanged},
    {VORUNPACK, "input is a directory", input_is_directory,
     test_support::report_pattern("file_io.cpp", "get_32_le", "fread: fread: Is a directory"), 1,
     output_after::emptied},
#endif
    {VORUNPACK, "unusable input empties the output", not_a_stream,
     test_support::decoder_report("not LZH8"), 1, output_after::emptied},

    {ALL, "same path", same_path, SAME_FILE, 1, output_after::unchanged},
    {ALL, "same file through a dot", same_file_through_dot, SAME_FILE, 1, output_after::unchanged},
    {ALL, "same file through a dot dot", same_file_through_dot_dot, SAME_FILE, 1, output_after::unchanged},
#if !defined(_WIN32)
    // Symbolic links need privileges on Windows (and wine has none).
    {ALL, "output a symbolic link to the input", output_symlink_to_input, SAME_FILE, 1, output_after::unchanged},
    {ALL, "input a symbolic link to the output", input_symlink_to_output, SAME_FILE, 1, output_after::unchanged},
#endif
    {ALL, "output a hard link to the input", output_hard_link_to_input, SAME_FILE, 1, output_after::unchanged},

#if !defined(_WIN32)
    // The device of a full disk: Linux's /dev/full.

    // The compressors buffer the header; positioning for the first table
    // section flushes it, and the tables are written only once the input is
    // parsed, so every progress line comes before the report.
    {PACKERS, "full disk, empty input", empty_to_full, no_space("put_32_le_seek", "fseek"), 1, output_after::device},
    {PACKERS, "full disk, one byte", one_byte_to_full, after("0 bytes done (0%)\n", no_space("put_bytes_seek", "fseek")),
     1, output_after::device},
    {PACKERS, "full disk, short text", text_to_full, after("0 bytes done (0%)\n", no_space("put_bytes_seek", "fseek")),
     1, output_after::device},
    {PACKERS, "full disk, random bytes", random_to_full,
     after("0 bytes done (0%)\n262144 bytes done (87%)\n", no_space("put_bytes_seek", "fseek")), 1,
     output_after::device},
    // A small decoded output stays in the stream's buffer until the close.
    {VORUNPACK, "full disk at close", stream_to_full,
     test_support::report_pattern("main.cpp", "main", "fclose: No space left on device"), 1, output_after::device},
    {VORUNPACK, "full disk at write", large_stream_to_full, no_space("put_bytes", "fwrite: fwrite"), 1,
     output_after::device},
#endif
};

struct program {
    program_set member;
    const char* name;
    const char* path;
};

const program PROGRAMS[] = {
    {VORPACK, "vorpack", VORPACK_PATH},
    {VORPACK_NONSTRICT, "vorpack_nonstrict", VORPACK_NONSTRICT_PATH},
    {VORUNPACK, "vorunpack", VORUNPACK_PATH},
};

struct fault_run {
    const program* tool;
    const fault_case* fault;
};

// Names the run in failure messages instead of dumping its pointers.
void PrintTo(const fault_run& run, std::ostream* os) { *os << run.tool->name << ": " << run.fault->name; }

std::vector<fault_run> all_runs() {
    std::vector<fault_run> runs;
    for (const fault_case& fault : FAULT_CASES)
        for (const program& tool : PROGRAMS)
            if (fault.programs & tool.member) runs.push_back({&tool, &fault});
    return runs;
}

std::string run_name(const testing::TestParamInfo<fault_run>& info) {
    std::string name = std::string(info.param.tool->name) + "_" + info.param.fault->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// One entry of a directory, as far as a program could have changed it.
struct dir_entry {
    fs::file_type type;
    bytes content;   // of a regular file
    fs::path target; // of a symbolic link
    bool operator==(const dir_entry&) const = default;
};

// Every entry under `root`, by its path relative to it; symbolic links are
// recorded, not followed.
std::map<fs::path, dir_entry> state_of(const fs::path& root) {
    std::map<fs::path, dir_entry> state;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        dir_entry recorded{entry.symlink_status().type(), {}, {}};
        if (recorded.type == fs::file_type::regular) recorded.content = read_file(entry.path());
        if (recorded.type == fs::file_type::symlink) recorded.target = fs::read_symlink(entry.path());
        state[entry.path().lexically_relative(root)] = recorded;
    }
    return state;
}

class CommandLineFaults : public testing::TestWithParam<fault_run> {};

TEST_P(CommandLineFaults, ReportStatusAndFilesAfter) {
    const program& tool = *GetParam().tool;
    const fault_case& fault = *GetParam().fault;
    scratch_dir dir;
    const files arranged = fault.arrange(dir.path());
    const auto before = state_of(dir.path());

    const test_support::program_result result =
        run_program({tool.path, arranged.input.string(), arranged.output.string()});

    EXPECT_EQ(result.status, fault.status);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(test_support::matches(result.err, fault.report)) << "stderr: " << result.err;

    // Every entry of the scratch directory, the input among them, is as it
    // was arranged, but for the output as the case says.
    auto expected = before;
    const fs::path output = arranged.output.lexically_normal().lexically_relative(dir.path());
    switch (fault.output) {
        case output_after::absent:
            EXPECT_FALSE(fs::exists(fs::symlink_status(arranged.output))) << arranged.output;
            expected.erase(output);
            break;
        case output_after::emptied: expected[output] = {fs::file_type::regular, {}, {}}; break;
        case output_after::unchanged: ASSERT_TRUE(before.count(output)) << "nothing arranged at " << output; break;
        case output_after::device: ASSERT_TRUE(fs::exists(arranged.output)) << arranged.output; break;
    }
    const auto after = state_of(dir.path());
    for (const auto& [path, entry] : after)
        EXPECT_TRUE(expected.count(path)) << path << " appeared";
    for (const auto& [path, entry] : expected) {
        SCOPED_TRACE(path.string());
        const auto found = after.find(path);
        if (found == after.end()) {
            ADD_FAILURE() << "gone";
            continue;
        }
        EXPECT_EQ(static_cast<int>(found->second.type), static_cast<int>(entry.type));
        EXPECT_EQ(found->second.target, entry.target);
        EXPECT_EQ(found->second.content.size(), entry.content.size());
        EXPECT_TRUE(found->second.content == entry.content) << "content changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineFaults, testing::ValuesIn(all_runs()), run_name);

}  // namespace
