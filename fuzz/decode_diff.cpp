// Differential check of the decoder against the plain model decoder: the
// same exit status, the same report on standard error (up to line numbers
// and the name of the decoder's own source file) and the same output bytes,
// for any input, valid or not.
//
//   decode_diff [FILE]
//       Both decoders in this process, on FILE (or standard input). The
//       fuzzing mode: the decoder returns its failure, and the model's
//       reports are caught (report_capture.cpp) instead of ending the
//       process, so an input costs no exec. Built with
//       afl-clang-fast and run by afl-fuzz without a file argument, it runs
//       in AFL++'s persistent mode with the input in shared memory: then
//       there is no fork either, and the blocks that a failing decoder leaves
//       allocated (it never releases on a failure, by design) are released
//       after each run.
//
//   decode_diff --programs VORUNPACK VORUNPACK_PLAIN PATH...
//       The two whole programs as child processes, started by the test
//       suite's runner (tests/support), on every regular file named or found
//       under a named directory. The regression test's mode; it also
//       requires that neither program dies of a signal (nor is killed past
//       the tests' time limit for a program) and that both exit with status
//       0 or 1.
//
// A difference is described on standard error and ends the process with
// abort(), which is what the fuzzers record as a crash.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "lib/decompress/lzh8_decode.h"
#include "input_files.h"
#include "model.h"
#include "report_capture.h"
#include "programs/util/file_stream.h"
#include "test_support.h"

// Persistent mode needs the allocation tracking below, which replaces
// malloc; a sanitizer's allocator must not be bypassed that way.
#if defined(__AFL_HAVE_MANUAL_CONTROL) && defined(__AFL_FUZZ_TESTCASE_LEN)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define DECODE_DIFF_NO_TRACKING
#endif
#endif
#if !defined(DECODE_DIFF_NO_TRACKING) && !defined(__SANITIZE_ADDRESS__)
#define DECODE_DIFF_PERSISTENT 1
#endif
#endif

#if DECODE_DIFF_PERSISTENT
__AFL_FUZZ_INIT();

// The blocks allocated while a decoder runs, so that those it leaves behind
// on a failure can be released. A decoder holds a handful at a time.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);

namespace tracking {
bool on = false;
constexpr int SLOTS = 256;
void* live[SLOTS];
int used = 0;

void add(void* p) {
    if (!on || p == nullptr) return;
    if (used < SLOTS) live[used++] = p;
}
bool drop(void* p) {
    for (int i = used - 1; i >= 0; --i)
        if (live[i] == p) {
            live[i] = live[--used];
            return true;
        }
    return false;
}
void release_all() {
    on = false;
    while (used > 0) __libc_free(live[--used]);
}
struct pause {
    bool was = on;
    pause() { on = false; }
    ~pause() { on = was; }
};
}  // namespace tracking

extern "C" void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    tracking::add(p);
    return p;
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    tracking::add(p);
    return p;
}
extern "C" void* realloc(void* old, std::size_t size) {
    void* p = __libc_realloc(old, size);
    if (p != nullptr || size == 0) {
        const bool tracked = old != nullptr && tracking::drop(old);
        if (tracked || old == nullptr) {
            const bool was = tracking::on;
            tracking::on = tracking::on || tracked;
            tracking::add(p);
            tracking::on = was;
        }
    }
    return p;
}
extern "C" void free(void* p) {
    if (p == nullptr) return;
    if (tracking::used > 0) tracking::drop(p);
    __libc_free(p);
}
#endif

namespace {

struct decoder_result {
    int status = 0;           // what the program would exit with
    std::string report;       // standard error
    std::string output;       // bytes written to the output file
    std::string description;  // set when the program did not exit normally
};

// "file.cpp:LINE:rest": the decoders differ in the source file of their own
// reports and in line numbers, nothing else.
std::string normalized(const std::string& report) {
    std::string result;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(start, end - start);
        const std::size_t file_end = line.find(':');
        const std::size_t line_end = file_end == std::string::npos ? file_end : line.find(':', file_end + 1);
        if (line_end != std::string::npos &&
            line.find_first_not_of("0123456789", file_end + 1) == line_end && line_end > file_end + 1) {
            std::string file = line.substr(0, file_end);
            if (file == "lzh8_decode.cpp" || file == "plain_decoder.cpp") file = "<decoder>";
            result += file + ":<line>" + line.substr(line_end) + "\n";
        } else {
            result += line + "\n";
        }
        start = end + 1;
    }
    return result;
}

std::string shown(const std::string& text) {
    std::string result;
    for (unsigned char c : text) {
        if (c == '\n')
            result += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            result += buffer;
        } else
            result += static_cast<char>(c);
    }
    return "\"" + result + "\"";
}

// Compares two runs; returns a description of the first difference, or "".
std::string difference(const decoder_result& fast, const decoder_result& plain) {
    if (!fast.description.empty()) return "vorunpack " + fast.description;
    if (!plain.description.empty()) return "vorunpack_plain " + plain.description;
    if (fast.status != plain.status)
        return "exit status " + std::to_string(fast.status) + " vs " + std::to_string(plain.status) +
               "\n  vorunpack:       " + shown(fast.report) + "\n  vorunpack_plain: " + shown(plain.report);
    if (normalized(fast.report) != normalized(plain.report))
        return "standard error\n  vorunpack:       " + shown(fast.report) +
               "\n  vorunpack_plain: " + shown(plain.report);
    if (fast.output != plain.output) {
        const std::size_t common = std::min(fast.output.size(), plain.output.size());
        std::size_t at = 0;
        while (at < common && fast.output[at] == plain.output[at]) ++at;
        return "output: " + std::to_string(fast.output.size()) + " vs " + std::to_string(plain.output.size()) +
               " bytes, first difference at offset " + std::to_string(at);
    }
    return "";
}

[[noreturn]] void differ(const std::string& input, const std::string& what) {
    std::fprintf(stderr, "decode_diff: %s: the decoders differ: %s\n", input.c_str(), what.c_str());
    std::abort();
}

// ---- In-process mode -------------------------------------------------------

ssize_t collect(void* cookie, const char* data, std::size_t size) {
#if DECODE_DIFF_PERSISTENT
    // The collected output belongs to the comparison, not to the decoder.
    tracking::pause paused;
#endif
    static_cast<std::string*>(cookie)->append(data, size);
    return static_cast<ssize_t>(size);
}

// The product's decoder as vorunpack runs it: its failure, as a report.
void product_decoder(std::FILE* input, std::FILE* output) {
    file_stream in(input);
    file_stream out(output);
    decode_destination destination{&out, nullptr, 0, 0, 0};
    lzh8_error error;
    if (!analyze_LZH8(in, destination, error)) throw captured_report{std::string(error.message) + "\n"};
}

// Does what vorunpack's main does around the decoder, on an open file.
decoder_result decode_in_process(void (*decode)(std::FILE*, std::FILE*), int fd) {
    decoder_result result;
    std::FILE* input = fdopen(dup(fd), "rb");
    cookie_io_functions_t io{};
    io.write = collect;
    std::FILE* output = fopencookie(&result.output, "w", io);
    if (input == nullptr || output == nullptr) {
        std::perror("decode_diff: fdopen");
        std::exit(2);
    }
    std::fseek(input, 0, SEEK_END);
    std::ftell(input);
    std::rewind(input);
#if DECODE_DIFF_PERSISTENT
    tracking::on = true;
#endif
    try {
        decode(input, output);
    } catch (const captured_report& report) {
#if DECODE_DIFF_PERSISTENT
        tracking::on = false;  // a copy that outlives the run
#endif
        result.status = 1;
        result.report = report.line;
    }
#if DECODE_DIFF_PERSISTENT
    tracking::on = false;
#endif
    std::fclose(output);
    std::fclose(input);
#if DECODE_DIFF_PERSISTENT
    tracking::release_all();
#endif
    return result;
}

void compare_on(int fd, const char* name) {
    const decoder_result fast = decode_in_process(product_decoder, fd);
    const decoder_result plain = decode_in_process(model::analyze_LZH8, fd);
    const std::string what = difference(fast, plain);
    if (!what.empty()) differ(name, what);
}


int run_in_process(const char* path) {
    int fd = -1;
    if (path != nullptr) {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } else {
        // Standard input may be a pipe; the decoders need a positionable file.
        std::FILE* temp = test_support::temporary_file();
        if (temp != nullptr) {
            char buffer[65536];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) std::fwrite(buffer, 1, got, temp);
            std::fflush(temp);
            fd = dup(fileno(temp));
            std::fclose(temp);
        }
    }
    if (fd < 0) {
        std::perror("decode_diff: open");
        return 2;
    }
    compare_on(fd, path != nullptr ? path : "<stdin>");
    close(fd);
    return 0;
}

// ---- Whole-program mode ----------------------------------------------------

// One run of `program INPUT OUTPUT` by the test suite's runner (standard
// input /dev/null, both output streams collected, the cross build's
// emulator in front, the tests' time limit), the output file in `dir`.
decoder_result run_decoder(const std::string& program, const std::string& input, const test_support::scratch_dir& dir,
                           const std::string& tag) {
    decoder_result result;
    const std::filesystem::path out_path = dir / (tag + ".out");
    const test_support::program_result run = test_support::run_program({program, input, out_path.string()});
    result.report = run.err;
    std::error_code ignored;
    if (std::filesystem::exists(out_path, ignored)) result.output = test_support::as_string(test_support::read_file(out_path));
    std::filesystem::remove(out_path, ignored);
    if (run.signal != 0) {
        result.description = "died of signal " + std::to_string(run.signal) + " (" + strsignal(run.signal) +
                             "), standard error " + shown(result.report);
    } else {
        result.status = run.status;
        if (result.status != 0 && result.status != 1)
            result.description = "exited with status " + std::to_string(result.status) + ", standard error " +
                                 shown(result.report);
        else if (!run.out.empty())
            result.description = "printed on standard output: " + shown(run.out);
    }
    return result;
}

int run_programs(const std::string& fast, const std::string& plain, int count, char** paths) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    if (const char* missing = collect_input_files(count, paths, inputs)) {
        std::fprintf(stderr, "decode_diff: %s: no such file or directory\n", missing);
        return 2;
    }
    std::string failed;
    std::string what;
    {
        // Gone before a difference ends the process.
        const test_support::scratch_dir dir;
        for (const fs::path& input : inputs) {
            const decoder_result a = run_decoder(fast, input.string(), dir, "fast");
            const decoder_result b = run_decoder(plain, input.string(), dir, "plain");
            what = difference(a, b);
            if (!what.empty()) {
                failed = input.string();
                break;
            }
            std::fprintf(stderr, "%s: status %d, %zu bytes out%s%s", input.string().c_str(), a.status,
                         a.output.size(), a.report.empty() ? "" : ", ", a.report.empty() ? "\n" : a.report.c_str());
        }
    }
    if (!what.empty()) differ(failed, what);
    std::fprintf(stderr, "%zu inputs: the decoders agree\n", inputs.size());
    return 0;
}

}  // namespace

#if DECODE_DIFF_PERSISTENT
// AFL++'s persistent mode: the inputs arrive in shared memory and go to a
// file in memory, since the decoders read a positionable stream. Outside the
// anonymous namespace, which AFL++'s macros do not allow.
int run_persistent() {
    const int fd = memfd_create("decode_diff", MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("decode_diff: memfd_create");
        return 2;
    }
    const unsigned char* data = __AFL_FUZZ_TESTCASE_BUF;
    while (__AFL_LOOP(100000)) {
        const auto length = static_cast<std::size_t>(__AFL_FUZZ_TESTCASE_LEN);
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, length, 0) != static_cast<ssize_t>(length)) {
            std::perror("decode_diff: memfd");
            return 2;
        }
        compare_on(fd, "<input>");
    }
    close(fd);
    return 0;
}
#endif

int main(int argc, char** argv) {
#if DECODE_DIFF_PERSISTENT
    // The binary announces a deferred fork server, so every mode starts it
    // when run by an AFL++ tool. The tools hand such a binary its input in
    // shared memory: give them no file argument (afl-tmin included).
    __AFL_INIT();
#endif
    if (argc >= 2 && std::strcmp(argv[1], "--programs") == 0) {
        if (argc < 5) {
            std::fprintf(stderr, "usage: %s --programs VORUNPACK VORUNPACK_PLAIN PATH...\n", argv[0]);
            return 2;
        }
        try {
            return run_programs(argv[2], argv[3], argc - 4, argv + 4);
        } catch (const std::exception& failure) {
            // A program that could not be started, a file that could not be read.
            std::fprintf(stderr, "decode_diff: %s\n", failure.what());
            return 2;
        }
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [FILE]\n       %s --programs VORUNPACK VORUNPACK_PLAIN PATH...\n", argv[0],
                     argv[0]);
        return 2;
    }
    capture_reports();
#if DECODE_DIFF_PERSISTENT
    if (argc == 1 && std::getenv("__AFL_SHM_ID") != nullptr) return run_persistent();
#endif
    return run_in_process(argc == 2 ? argv[1] : nullptr);
}
