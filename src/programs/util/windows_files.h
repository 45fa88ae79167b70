// What the programs need of Windows to treat file names as the rest of the
// world does: arguments and paths in UTF-8, opened through the wide-character
// calls, so that any name works whatever the ANSI code page; and whether a
// stream is a console. (The identity of a file: file_identity.h.)
#pragma once

#if defined(_WIN32)

#include <cstdio>
#include <string>
#include <vector>

// The command line's arguments as UTF-8, from the wide command line.
std::vector<std::string> utf8_arguments();

// A UTF-8 path as the wide-character calls take it.
std::wstring wide_path(const char* path);

// True when the stream is open on a console. The C runtime's _isatty is
// true for every character device, NUL included; only a console has a
// console mode.
bool stream_is_console(std::FILE* stream);

#endif
