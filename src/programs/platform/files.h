// What the programs ask of the system to reach their files: the arguments as
// UTF-8 text, the standard descriptors kept from being reused, and files
// opened by name for binary reading or writing. What "-" means and the guard
// against an output over the input are the programs' own (program_files.h).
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

// Standard input, set to pass its bytes unchanged (Windows starts it in text
// mode; elsewhere it is so already).
std::FILE* binary_standard_input();

// The file at the UTF-8 `path` opened for binary reading, or created or
// emptied for binary writing; null with errno set when it cannot be.
std::FILE* open_file_for_reading(const char* path);
std::FILE* open_file_for_writing(const char* path);
