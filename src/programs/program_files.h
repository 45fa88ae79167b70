// How the programs open their files: "-" for the standard streams and the
// guard against an output that would destroy the input, over what the
// system gives (platform/files.h: the arguments, the standard descriptors
// kept from being reused, files opened by name). Nothing here reports: the programs
// report in their own main, so that each report names the place of the call.
#pragma once

#include <cstdio>

#include "programs/platform/files.h"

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
