// How the programs open their files: "-" for the standard streams, the
// guard against an output that would destroy the input, and the standard
// descriptors kept from being reused. Nothing here reports: the programs
// report in their own main, so that each report names the place of the call.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The program's arguments, argv[0] included, as UTF-8 text: on Windows from
// the wide command line (the narrow one holds only what the ANSI code page
// can), elsewhere as they came.
std::vector<std::string> program_arguments(int argc, char** argv);

// Which standard streams were closed when the program started. They stand
// on /dev/null from then on, which "-" must not reach: the input would read
// as empty and the output would vanish, both with status 0.
struct standard_streams {
    bool input_was_closed;
    bool output_was_closed;
};

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, as the
// standard Unix tools do. Otherwise the first file the program opens would
// get such a descriptor, and text meant for standard error (progress lines,
// a report) would land inside it. On Windows, puts standard output and
// standard error in binary mode, so that they carry the same bytes as
// elsewhere.
standard_streams keep_standard_descriptors_open();

// True for the path "-", which names standard input (as an input) or
// standard output (as an output). A file named "-" is reached as "./-".
bool names_standard_stream(const char* path);

// Standard input for "-", else the file opened for binary reading; null with
// errno set when it cannot be opened (EBADF for "-" when standard input was
// closed at the start).
std::FILE* open_input(const char* path, const standard_streams& standard);

// Standard output for "-", else the file created or emptied for binary
// writing; null with errno set when it cannot be opened (EBADF for "-" when
// standard output was closed at the start).
std::FILE* open_output(const char* path, const standard_streams& standard);

// True when writing the output would overwrite the input: the output path
// names the input file (directly, through a link, or as the file standard
// input reads), or the output is standard output writing to the input file.
bool output_would_overwrite_input(const char* input_path, std::FILE* input, const char* output_path);
