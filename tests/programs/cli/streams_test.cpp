// The programs on standard streams, pipes, FIFOs and files that are not
// regular: the same bytes as for regular files, the same progress lines,
// and no output written over the input or over a closed descriptor.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"
#include "unpack_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::as_string;
using test_support::bytes;
using test_support::matches;
using test_support::decoder_report;
using test_support::message_pattern;
using test_support::program_result;
using test_support::read_file;
using test_support::run_options;
using test_support::run_program;
using test_support::scratch_dir;
using test_support::write_file;

struct named_input {
    const char* name;
    bytes data;
};

// Empty, one byte, binary full of 0x0A and 0x1A, and text long enough for
// three progress lines.
std::vector<named_input> inputs() {
    bytes newlines(70000);
    test_support::seeded_random random(11);
    for (std::uint8_t& b : newlines) b = random.below(3) == 0 ? 0x0A : random.below(2) == 0 ? 0x1A : static_cast<std::uint8_t>(random.next());
    std::string text;
    for (int i = 0; text.size() < 600000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of the text\n";
    return {{"empty", {}}, {"one byte", {0x41}}, {"newlines and 0x1A", newlines}, {"text", test_support::to_bytes(text)}};
}

const char* const COMPRESSORS[] = {VORPACK_PATH, VORPACK_NONSTRICT_PATH};

// Everything one way of running a program gives: status, standard error and
// the bytes it wrote.
struct outcome {
    int status;
    std::string err;
    bytes written;
};

// The ways to hand a program its input and take its output. Each runs
// `program` on `data` in `dir`; `file` already holds `data`.
using way = outcome (*)(const char* program, const bytes& data, const scratch_dir& dir, const fs::path& file);

outcome regular_files(const char* program, const bytes&, const scratch_dir& dir, const fs::path& file) {
    const program_result r = run_program({program, file.string(), (dir / "out").string()});
    return {r.status, r.err, read_file(dir / "out")};
}
outcome pipe_to_file(const char* program, const bytes& data, const scratch_dir& dir, const fs::path&) {
    const std::string in = as_string(data);
    run_options options;
    options.stdin_data = &in;
    const program_result r = run_program({program, "-", (dir / "out").string()}, options);
    return {r.status, r.err, read_file(dir / "out")};
}
outcome pipe_to_pipe(const char* program, const bytes& data, const scratch_dir&, const fs::path&) {
    const std::string in = as_string(data);
    run_options options;
    options.stdin_data = &in;
    const program_result r = run_program({program, "-", "-"}, options);
    return {r.status, r.err, test_support::to_bytes(r.out)};
}
#if !defined(_WIN32)
outcome dev_stdin_to_dev_stdout(const char* program, const bytes& data, const scratch_dir&, const fs::path&) {
    const std::string in = as_string(data);
    run_options options;
    options.stdin_data = &in;
    const program_result r = run_program({program, "/dev/stdin", "/dev/stdout"}, options);
    return {r.status, r.err, test_support::to_bytes(r.out)};
}
#endif
outcome file_to_pipe(const char* program, const bytes&, const scratch_dir&, const fs::path& file) {
    const program_result r = run_program({program, file.string(), "-"});
    return {r.status, r.err, test_support::to_bytes(r.out)};
}
outcome redirected_file_to_file(const char* program, const bytes&, const scratch_dir& dir, const fs::path& file) {
    run_options options;
    options.stdin_path = file.string();
    const program_result r = run_program({program, "-", (dir / "out").string()}, options);
    return {r.status, r.err, read_file(dir / "out")};
}
#if !defined(_WIN32)
// The runner feeds one FIFO and drains the other while the program runs.
outcome fifo_to_fifo(const char* program, const bytes& data, const scratch_dir& dir, const fs::path&) {
    test_support::make_fifo(dir / "in.fifo");
    test_support::make_fifo(dir / "out.fifo");
    const std::string in = as_string(data);
    std::string received;
    run_options options;
    options.fifos = {{(dir / "in.fifo").string(), &in, nullptr}, {(dir / "out.fifo").string(), nullptr, &received}};
    const program_result r = run_program({program, (dir / "in.fifo").string(), (dir / "out.fifo").string()}, options);
    return {r.status, r.err, test_support::to_bytes(received)};
}
#endif
outcome file_appended_to_stdout(const char* program, const bytes&, const scratch_dir& dir, const fs::path& file) {
    // Standard output is written in order from where it stands.
    write_file(dir / "out", std::string("kept"));
    run_options options;
    options.stdout_path = (dir / "out").string();
    options.stdout_append = true;
    const program_result r = run_program({program, file.string(), "-"}, options);
    bytes written = read_file(dir / "out");
    if (as_string(bytes(written.begin(), written.begin() + std::min<std::size_t>(4, written.size()))) != "kept")
        return {r.status, r.err + "[the bytes before the output were lost]", written};
    return {r.status, r.err, bytes(written.begin() + 4, written.end())};
}

struct named_way {
    const char* name;
    way run;
};
const named_way COMPRESSOR_WAYS[] = {
    {"pipe to file", pipe_to_file},
    {"pipe to pipe", pipe_to_pipe},
#if !defined(_WIN32)
    {"/dev/stdin to /dev/stdout", dev_stdin_to_dev_stdout},
    {"FIFO to FIFO", fifo_to_fifo},
#endif
    {"file to pipe", file_to_pipe},
    {"redirected file to file", redirected_file_to_file},
    {"file appended to standard output", file_appended_to_stdout},
};

TEST(Streams, CompressorsGiveTheBytesOfRegularFilesEveryWay) {
    for (const char* program : COMPRESSORS) {
        for (const named_input& input : inputs()) {
            scratch_dir dir;
            write_file(dir / "in", input.data);
            const outcome expected = regular_files(program, input.data, dir, dir / "in");
            ASSERT_EQ(expected.status, 0) << expected.err;
            for (const named_way& w : COMPRESSOR_WAYS) {
                SCOPED_TRACE(std::string(program) + ", " + input.name + ", " + w.name);
                scratch_dir run_dir;
                const outcome got = w.run(program, input.data, run_dir, dir / "in");
                EXPECT_EQ(got.status, 0);
                EXPECT_EQ(got.err, expected.err);
                EXPECT_EQ(got.written, expected.written);
            }
        }
    }
}

TEST(Streams, DecompressorGivesTheBytesOfRegularFilesEveryWay) {
    for (const named_input& input : inputs()) {
        scratch_dir dir;
        write_file(dir / "in", input.data);
        ASSERT_EQ(run_program({VORPACK_PATH, (dir / "in").string(), (dir / "packed").string()}).status, 0);
        const bytes packed = read_file(dir / "packed");
        for (const named_way& w : COMPRESSOR_WAYS) {
            SCOPED_TRACE(std::string(input.name) + ", " + w.name);
            scratch_dir run_dir;
            const outcome got = w.run(VORUNPACK_PATH, packed, run_dir, dir / "packed");
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(got.err, "");
            EXPECT_EQ(got.written, input.data);
        }
    }
}

// A damaged stream read from a pipe fails exactly as the same bytes in a
// file: the same report at the same byte, and an empty output.
TEST(Streams, DamagedStreamsThroughPipesFailAsFromFiles) {
    scratch_dir dir;
    write_file(dir / "in", inputs()[3].data);
    ASSERT_EQ(run_program({VORPACK_PATH, (dir / "in").string(), (dir / "packed").string()}).status, 0);
    const bytes packed = read_file(dir / "packed");
    std::vector<std::pair<std::string, bytes>> damaged;
    for (const std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{7}, std::size_t{20}, packed.size() / 2,
                                packed.size() - 1})
        damaged.emplace_back("first " + std::to_string(n) + " bytes", bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n)));
    bytes not_lzh8 = packed;
    not_lzh8[0] = 0x41;
    damaged.emplace_back("not LZH8", not_lzh8);
    bytes bad_table = packed;
    bad_table[6] ^= 0xFF;
    damaged.emplace_back("a damaged table", bad_table);
    bytes huge = {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
    damaged.emplace_back("a header announcing 256 MiB and nothing else", huge);
    for (const auto& [name, stream] : damaged) {
        SCOPED_TRACE(name);
        scratch_dir run_dir;
        write_file(run_dir / "stream", stream);
        const outcome from_file = regular_files(VORUNPACK_PATH, stream, run_dir, run_dir / "stream");
        const outcome from_pipe = pipe_to_file(VORUNPACK_PATH, stream, run_dir, run_dir / "stream");
        EXPECT_EQ(from_file.status, 1);
        EXPECT_EQ(from_pipe.status, from_file.status);
        EXPECT_EQ(from_pipe.err, from_file.err);
        EXPECT_EQ(from_pipe.written, bytes{});
    }
}

// Devices, the kernel's files and closed descriptors are POSIX matters.
#if !defined(_WIN32)
// An endless input is read only as far as the decoder needs.
TEST(Streams, DecompressorReadsAnEndlessInputOnlyAsFarAsItNeeds) {
    scratch_dir dir;
    const program_result r = run_program({VORUNPACK_PATH, "/dev/zero", (dir / "out").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(matches(r.err, decoder_report("not LZH8"))) << r.err;
    EXPECT_EQ(read_file(dir / "out"), bytes{});
}

// Files whose measured length says nothing of their content: the kernel's
// text files measure 0 bytes, devices too.
TEST(Streams, FilesThatMeasureZeroAreReadToTheirEnd) {
    const bytes version = read_file("/proc/version");
    ASSERT_FALSE(version.empty());
    for (const char* program : COMPRESSORS) {
        SCOPED_TRACE(program);
        scratch_dir dir;
        ASSERT_EQ(run_program({program, "/proc/version", (dir / "packed").string()}).status, 0);
        const program_result unpacked = run_program({VORUNPACK_PATH, (dir / "packed").string(), "-"});
        EXPECT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(test_support::to_bytes(unpacked.out), version);

        write_file(dir / "empty", std::string());
        ASSERT_EQ(run_program({program, (dir / "empty").string(), (dir / "from-file").string()}).status, 0);
        ASSERT_EQ(run_program({program, "/dev/null", (dir / "from-device").string()}).status, 0);
        EXPECT_EQ(read_file(dir / "from-device"), read_file(dir / "from-file"));
    }
}

#if !defined(VORPACK_TEST_ADDRESS_SANITIZER)
// An endless input is refused once it passes the largest input, with at most
// that much memory: 2 GiB are read, which takes about a second.
TEST(Streams, EndlessInputIsRefusedAsTooLarge) {
    scratch_dir dir;
    const program_result r = run_program({VORPACK_PATH, "/dev/zero", (dir / "out").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(matches(r.err, message_pattern("main.cpp", "main", "input too large"))) << r.err;
    EXPECT_EQ(read_file(dir / "out"), bytes{});
}
#endif

// With any of the standard descriptors closed, the files must not land on
// them: the progress lines would be written into the output.
TEST(Streams, ClosedStandardDescriptorsAreNeverUsedForFiles) {
    const bytes data = inputs()[3].data;
    scratch_dir dir;
    write_file(dir / "in", data);
    ASSERT_EQ(run_program({VORPACK_PATH, (dir / "in").string(), (dir / "expected").string()}).status, 0);
    const std::vector<std::vector<int>> closings = {{2}, {1, 2}, {0, 1, 2}, {1}, {0}};
    for (const std::vector<int>& closed : closings) {
        std::string label;
        for (int fd : closed) label += std::to_string(fd) + " ";
        SCOPED_TRACE("closed: " + label);
        run_options options;
        options.closed = closed;
        fs::remove(dir / "packed");
        fs::remove(dir / "unpacked");
        EXPECT_EQ(run_program({VORPACK_PATH, (dir / "in").string(), (dir / "packed").string()}, options).status, 0);
        EXPECT_EQ(read_file(dir / "packed"), read_file(dir / "expected"));
        EXPECT_EQ(run_program({VORUNPACK_PATH, (dir / "packed").string(), (dir / "unpacked").string()}, options).status, 0);
        EXPECT_EQ(read_file(dir / "unpacked"), data);
    }
}

// "-" naming a standard stream that was closed when the program started
// is a failure where that path is opened, with the system's text for the
// closed descriptor: it would otherwise read as empty, or write into the
// /dev/null that stands in for it, and end with status 0. The input is
// opened first, so with both closed its open is the one that fails.
TEST(Streams, DashNamingAClosedStandardStreamFails) {
    const std::regex report("^main\\.cpp:([0-9]+):main:fopen: Bad file descriptor\n$");
    const char* const programs[] = {VORPACK_PATH, VORPACK_NONSTRICT_PATH, VORUNPACK_PATH};
    for (const char* program : programs) {
        scratch_dir dir;
        write_file(dir / "plain", inputs()[1].data);
        ASSERT_EQ(run_program({VORPACK_PATH, (dir / "plain").string(), (dir / "packed").string()}).status, 0);
        const std::string in = (dir / (program == std::string(VORUNPACK_PATH) ? "packed" : "plain")).string();
        const std::string out = (dir / "out").string();
        struct closed_case {
            const char* name;
            std::vector<std::string> paths;
            std::vector<int> closed;
        };
        const closed_case cases[] = {
            {"- as input, 0 closed", {"-", out}, {0}},
            {"- as output, 1 closed", {in, "-"}, {1}},
            {"- as both, 0 and 1 closed", {"-", "-"}, {0, 1}},
        };
        std::vector<int> lines;
        for (const closed_case& c : cases) {
            SCOPED_TRACE(std::string(program) + ", " + c.name);
            run_options options;
            options.closed = c.closed;
            const program_result r = run_program({program, c.paths[0], c.paths[1]}, options);
            EXPECT_EQ(r.status, 1);
            std::smatch found;
            EXPECT_TRUE(std::regex_match(r.err, found, report)) << r.err;
            lines.push_back(found.empty() ? -1 : std::stoi(found[1].str()));
            EXPECT_FALSE(fs::exists(out));
        }
        SCOPED_TRACE(program);
        EXPECT_LT(lines[0], lines[1]) << "the two failures must be met at two steps, the input's first";
        EXPECT_EQ(lines[2], lines[0]) << "with both closed, the input's open must fail first";
    }
}

// A pseudo-terminal for a program's standard output or output path, in raw
// mode so that bytes pass unchanged.
class pseudo_terminal {
public:
    pseudo_terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr)
            throw std::runtime_error("no pseudo-terminal");
        slave_path_ = ptsname(master_);
        // Held open by the test, so that the terminal stays up after the
        // program has closed it.
        slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave_ < 0 || tcgetattr(slave_, &mode) != 0) throw std::runtime_error("cannot open the terminal");
        cfmakeraw(&mode);
        if (tcsetattr(slave_, TCSANOW, &mode) != 0) throw std::runtime_error("cannot set the terminal's mode");
    }
    ~pseudo_terminal() {
        close(slave_);
        close(master_);
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;
    const std::string& path() const { return slave_path_; }

    // Everything written to the terminal until now. The test writes a mark
    // behind it and reads up to the mark: the terminal keeps the order of
    // what is written to it, so nothing the program wrote can still be on
    // its way when the mark has arrived.
    bytes written() {
        const std::string mark = "\x02end of what the program wrote\x03";
        if (write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
            throw std::runtime_error("cannot write to the terminal");
        std::string got;
        while (got.size() < mark.size() || got.compare(got.size() - mark.size(), mark.size(), mark) != 0) {
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("cannot read the terminal");
            got.append(buffer, static_cast<std::size_t>(n));
        }
        got.resize(got.size() - mark.size());
        return test_support::to_bytes(got);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

// Compressed data is not written to a terminal as standard output, where
// it would only garble the screen; the output path is opened and refused
// before anything is read. A terminal named by its path is written all the
// same, and decoded bytes may go to one.
TEST(Streams, CompressedDataIsNotWrittenToATerminal) {
    const bytes data = test_support::to_bytes("abcabcabcabc");
    struct terminal_case {
        const char* program;
        bool dash_on_terminal;  // "-" with the terminal as standard output; else the terminal's path
        int status;
    };
    const terminal_case cases[] = {
        {VORPACK_PATH, true, 1},
        {VORPACK_NONSTRICT_PATH, true, 1},
        {VORPACK_PATH, false, 0},
        {VORPACK_NONSTRICT_PATH, false, 0},
        {VORUNPACK_PATH, true, 0},
        {VORUNPACK_PATH, false, 0},
    };
    for (const terminal_case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.dash_on_terminal ? ", - on a terminal" : ", the terminal's path"));
        scratch_dir dir;
        write_file(dir / "plain", data);
        const bool unpacks = c.program == std::string(VORUNPACK_PATH);
        ASSERT_EQ(run_program({VORPACK_PATH, (dir / "plain").string(), (dir / "packed").string()}).status, 0);
        const fs::path in = dir / (unpacks ? "packed" : "plain");
        const program_result to_file = run_program({c.program, in.string(), (dir / "expected").string()});
        ASSERT_EQ(to_file.status, 0);

        pseudo_terminal terminal;
        run_options options;
        if (c.dash_on_terminal) options.stdout_path = terminal.path();
        const program_result r =
            run_program({c.program, in.string(), c.dash_on_terminal ? "-" : terminal.path()}, options);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(r.err, to_file.err);
            EXPECT_EQ(terminal.written(), read_file(dir / "expected"));
        } else {
            EXPECT_TRUE(matches(r.err, message_pattern("main.cpp", "main", "compressed data not written to a terminal")))
                << r.err;
            EXPECT_EQ(terminal.written(), bytes{});
        }
    }
}

// A program that would wait for ever (here on a FIFO that nothing opens)
// is killed once past its time limit, and fails only the test that ran it.
TEST(Streams, AProgramPastItsTimeLimitIsKilled) {
    scratch_dir dir;
    test_support::make_fifo(dir / "never.fifo");
    run_options options;
    options.time_limit_seconds = 1;
    const program_result r = run_program({VORPACK_PATH, (dir / "never.fifo").string(), (dir / "out").string()}, options);
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_NE(r.err.find("[killed by the test after 1 s: " + std::string(VORPACK_PATH) + "]"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

#endif  // !_WIN32

// Names outside any one ANSI code page: on Windows the programs take their
// arguments and open their files through the wide-character calls.
TEST(Streams, NamesInAnyScriptRoundTrip) {
    const bytes data = inputs()[2].data;  // full of 0x0A and 0x1A
    const std::string names[] = {"donn\xc3\xa9" "es-\xe6\x97\xa5\xe6\x9c\xac.bin", "\xce\xb1\xce\xb2\xce\xb3 \xd0\xb4.bin"};
    const auto path_of = [](const std::string& utf8) {
        return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        scratch_dir dir;
        const fs::path in = dir.path() / path_of(name);
        const fs::path packed = dir.path() / path_of(name + ".lzh8");
        const fs::path out = dir.path() / path_of(name + ".out");
        write_file(in, data);
        const std::u8string dir_text = dir.path().u8string();
        const std::string utf8_dir(dir_text.begin(), dir_text.end());
        for (const char* program : COMPRESSORS) {
            const program_result pack = run_program({program, utf8_dir + "/" + name, utf8_dir + "/" + name + ".lzh8"});
            ASSERT_EQ(pack.status, 0) << pack.err;
            const program_result unpack =
                run_program({VORUNPACK_PATH, utf8_dir + "/" + name + ".lzh8", utf8_dir + "/" + name + ".out"});
            ASSERT_EQ(unpack.status, 0) << unpack.err;
            EXPECT_TRUE(fs::exists(packed));
            EXPECT_EQ(read_file(out), data);
        }
    }
}

// "-" reaches the same file as a path would: writing the output must not
// destroy the input there either.
TEST(Streams, StandardStreamOnTheInputFileIsRefused) {
    const std::string same_file = message_pattern("main.cpp", "main", "input and output are the same file");
    const char* const programs[] = {VORPACK_PATH, VORPACK_NONSTRICT_PATH, VORUNPACK_PATH};
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        scratch_dir dir;
        write_file(dir / "f", std::string("abcabcabcabc"));
        const bytes before = read_file(dir / "f");

        run_options from_it;
        from_it.stdin_path = (dir / "f").string();
        const program_result in_is_out = run_program({program, "-", (dir / "f").string()}, from_it);
        EXPECT_EQ(in_is_out.status, 1);
        EXPECT_TRUE(matches(in_is_out.err, same_file)) << in_is_out.err;
        EXPECT_EQ(read_file(dir / "f"), before);

        run_options into_it;
        into_it.stdout_path = (dir / "f").string();
        const program_result out_is_in = run_program({program, (dir / "f").string(), "-"}, into_it);
        EXPECT_EQ(out_is_in.status, 1);
        EXPECT_TRUE(matches(out_is_in.err, same_file)) << out_is_in.err;
        EXPECT_EQ(read_file(dir / "f"), before);
    }
}

// Only "-" itself names a standard stream: a path that begins with "-" and
// goes on (-x, -o, --, -.lzh8) is a file of that name, read or written as any
// other, and nothing goes to standard output. Run in the scratch directory,
// so that the names stay relative.
TEST(Streams, PathsThatBeginWithADashAreFiles) {
    scratch_dir dir;
    const bytes data = test_support::to_bytes(std::string(3000, 'q') + "a dash is not a stream");
    write_file(dir / "-x", data);
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    struct step {
        const char* program;
        const char* in;
        const char* out;
    };
    for (const step& s : {step{VORPACK_PATH, "-x", "-o"}, step{VORUNPACK_PATH, "-o", "--"},
                          step{VORPACK_NONSTRICT_PATH, "--", "-.lzh8"}, step{VORUNPACK_PATH, "-.lzh8", "-y"}}) {
        SCOPED_TRACE(std::string(s.program) + " " + s.in + " " + s.out);
        const program_result r = run_program({s.program, s.in, s.out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fs::exists(s.out));
    }
    fs::current_path(before);
    EXPECT_EQ(read_file(dir / "--"), data);
    EXPECT_EQ(read_file(dir / "-y"), data);
    EXPECT_EQ(read_file(dir / "-o")[0], 0x40);
}

}  // namespace
