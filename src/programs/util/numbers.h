// Checked number parsing and blank padding for text output.
#pragma once

#include <cstdio>

// Converts `text` as strtol does in base 0 (decimal, 0x hex, leading-0
// octal, optional blanks and sign before). A value out of range ends the
// process with the "strtol" call failure report; anything left after the
// number ends it with "bad number format". The range test comes first.
// The empty text is 0.
long read_long(const char* text);

// Writes |count| blanks to `stream` and returns what the formatted print
// returns (negative on an output error).
int print_spaces(std::FILE* stream, int count);
