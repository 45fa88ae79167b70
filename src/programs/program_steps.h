// The steps every program takes around its codec, each ending the process
// with its report when it fails. A report names the place of the step's
// call in the program's main (the default arguments are evaluated there),
// so that each program's reports stay its own: main.cpp, main, the line.
#pragma once

#include <cstdio>

#include "lib/compress/compress_options.h"
#include "programs/program_files.h"
#include "programs/util/file_io.h"

// The banner line (which ends in a newline), an empty line and the usage
// line on standard output; then status 1.
[[noreturn]] void exit_with_usage(const char* banner, const char* invocation);

// The input ("-" for standard input), opened for binary reading: "fopen".
std::FILE* open_input_or_exit(const char* path, const standard_streams& standard, const char* file = __builtin_FILE(),
                              int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());

// A directory opens for reading but measures as nothing meaningful: refused
// with the "fopen" report of EISDIR, before the output is touched.
void refuse_directory_input(const char* path, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                            const char* function = __builtin_FUNCTION());

// Refuses an output that is the input file ("input and output are the same
// file"), before the output is opened and so emptied.
void refuse_output_over_input(const char* input_path, std::FILE* input, const char* output_path,
                              const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                              const char* function = __builtin_FUNCTION());

// What a program writes: the compressors' streams are refused on a terminal
// (as "-"), where they would only garble the screen; decoded bytes are the
// user's own and may go there.
enum class output_content { compressed, decoded };

// The output ("-" for standard output), created or emptied: "fopen". For
// compressed content, "-" on a terminal ends with "compressed data not
// written to a terminal"; a path that names one (/dev/tty) is written.
std::FILE* open_output_or_exit(const char* path, const standard_streams& standard, output_content content,
                               const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                               const char* function = __builtin_FUNCTION());

// How long the input is, where that can be told in advance.
struct input_measure {
    bool measured;       // a regular file, measured at its end ("fseek", "ftell") and rewound
    file_offset length;  // its length then
};

// Measures a regular input file; anything else (standard input, a pipe, a
// device) is left to be read to its end. A measured length above `largest`
// ends with "input too large" (a negative `largest`: no limit).
input_measure measure_input_or_exit(const char* path, std::FILE* input, file_offset largest,
                                    const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                    const char* function = __builtin_FUNCTION());

// Closes a stream: "fclose". A write error that shows only when the last
// buffered bytes go out (a full disk) is reported here.
void close_or_exit(std::FILE* stream, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                   const char* function = __builtin_FUNCTION());

// The compressor's progress as lines on standard error, in the form
// "262144 bytes done (25%)".
lzss_progress progress_lines();
