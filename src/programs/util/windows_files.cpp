/*
 * Converts between the wide strings of Windows and UTF-8, and tells consoles from other character
 * devices. Each conversion calls the system twice, first for the size and then for the text.
 */
#include "programs/util/windows_files.h"

#if defined(_WIN32)

#include <io.h>
#include <windows.h>

namespace {

std::string utf8_of(const wchar_t* wide) {
    // The length -1 makes the count include the terminating zero: "ab" gives 3, so the string gets
    // 2 characters and the second call writes its zero over the string's own terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string text(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    return text;
}

}  // namespace

std::vector<std::string> utf8_arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_of(wide[i]));
    // The array and its strings are one block from CommandLineToArgvW, released once the UTF-8
    // copies are made.
    LocalFree(wide);
    return arguments;
}

std::wstring wide_path(const char* path) {
    // Without MB_ERR_INVALID_CHARS malformed bytes would be replaced instead of failing the call,
    // and the ANSI fallback below would not be reached.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) {
        // Not UTF-8: taken in the ANSI code page, as the C runtime would.
        const int ansi = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(ansi > 0 ? ansi - 1 : 0), L'\0');
        if (ansi > 0) MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), ansi);
        return wide;
    }
    std::wstring wide(static_cast<std::size_t>(n - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
    return wide;
}

bool stream_is_console(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0 || !_isatty(fd)) return false;
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    // _get_osfhandle gives -1 for a descriptor without a valid handle, which must not reach
    // GetConsoleMode.
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

#endif
