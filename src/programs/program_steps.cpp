/*
 * Carries out the steps around a program's real work: usage, opening, checking, measuring and
 * closing files, and progress lines. A step that fails hands the report function the file, line
 * and function it got from its caller, so the report names that place. The code relies on those
 * report functions not returning: open_input_or_exit would otherwise hand back null.
 */
#include "programs/program_steps.h"

#include <cerrno>
#include <cstdlib>

#include "programs/platform/stream_info.h"
#include "programs/program_files.h"
#include "programs/util/path_checks.h"
#include "programs/util/report.h"

void exit_with_usage(const char* banner, const char* invocation) {
    std::printf("%s\nUsage: %s infile outfile\n", banner, invocation);
    std::exit(1);
}

std::FILE* open_input_or_exit(const char* path, const standard_streams& standard, const char* file, int line,
                              const char* function) {
    std::FILE* input = open_input(path, standard);
    if (input == nullptr) report_call_failure("fopen", file, line, function);
    return input;
}

void refuse_directory_input(const char* path, const char* file, int line, const char* function) {
    if (names_standard_stream(path) || !names_directory(path)) return;
    // No call has failed here, so errno is set by hand for the report; fopen can open a directory
    // for reading on POSIX systems.
    errno = EISDIR;
    report_call_failure("fopen", file, line, function);
}

// Has to run before open_output_or_exit, which empties an existing file, and after the input is
// open, because for "-" the stream itself is compared.
void refuse_output_over_input(const char* input_path, std::FILE* input, const char* output_path, const char* file,
                              int line, const char* function) {
    if (output_would_overwrite_input(input_path, input, output_path))
        report_check_failure("input and output are the same file", file, line, function);
}

std::FILE* open_output_or_exit(const char* path, const standard_streams& standard, output_content content,
                               const char* file, int line, const char* function) {
    std::FILE* output = open_output(path, standard);
    if (output == nullptr) report_call_failure("fopen", file, line, function);
    if (content == output_content::compressed && names_standard_stream(path) && stream_is_terminal(output))
        report_check_failure("compressed data not written to a terminal", file, line, function);
    return output;
}

input_measure measure_input_or_exit(const char* path, std::FILE* input, file_offset largest, const char* file,
                                    int line, const char* function) {
    // "-" counts as unmeasured even when redirected from a regular file.
    if (names_standard_stream(path) || !stream_is_regular_file(input)) return {false, 0};
    if (stream_seek(input, 0, SEEK_END) != 0) report_call_failure("fseek", file, line, function);
    const file_offset length = stream_tell(input);
    if (length == -1) report_call_failure("ftell", file, line, function);
    // A negative largest means no limit; a length equal to largest still passes.
    if (largest >= 0 && length > largest) report_check_failure("input too large", file, line, function);
    std::rewind(input);
    return {true, length};
}

void close_or_exit(std::FILE* stream, const char* file, int line, const char* function) {
    // Buffered output may be written only here, so a full disk can first show up as a failed
    // close.
    if (std::fclose(stream) != 0) report_call_failure("fclose", file, line, function);
}

namespace {

void print_progress(void*, std::int64_t done, std::int64_t total) {
    // With done 512 and total 2048 this prints "512 bytes done (25%)".
    std::fprintf(stderr, "%ld bytes done (%.0f%%)\n", static_cast<long>(done),
                 static_cast<double>(done) / static_cast<double>(total) * 100);
}

}  // namespace

lzss_progress progress_lines() { return {print_progress, nullptr}; }
