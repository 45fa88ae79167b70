// File names on Windows as the rest of the world has them: the programs hold
// paths in UTF-8 and open them through the wide-character calls, so that
// any name works whatever the ANSI code page.
#pragma once

#include <string>

// A UTF-8 path as the wide-character calls take it.
std::wstring wide_path(const char* path);
