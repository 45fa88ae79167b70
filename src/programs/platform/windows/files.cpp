#include "programs/platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "programs/platform/windows/wide_path.h"

namespace {

std::string utf8_of(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string text(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    return text;
}

// The command line's arguments as UTF-8, from the wide command line; none
// when it cannot be split.
std::vector<std::string> utf8_arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_of(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> arguments = utf8_arguments();
    if (static_cast<int>(arguments.size()) == argc) return arguments;
    return std::vector<std::string>(argv, argv + argc);
}

standard_streams keep_standard_descriptors_open() {
    // Windows opens them in text mode, which would end every line of a
    // report or of the usage with 0x0D 0x0A; the programs write the same
    // bytes everywhere. (A closed standard stream is not a hazard there: the
    // C runtime never gives its descriptor to another file.)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return standard_streams{false, false};
}

// Standard input starts in text mode, which would end a read at 0x1A and
// drop every 0x0D before a 0x0A (standard output is binary from the start).
std::FILE* binary_standard_input() {
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

// A narrow path reaches only the names of the ANSI code page: the wide call
// takes any.
std::FILE* open_file_for_reading(const char* path) { return _wfopen(wide_path(path).c_str(), L"rb"); }

std::FILE* open_file_for_writing(const char* path) { return _wfopen(wide_path(path).c_str(), L"wb"); }
