#include "programs/platform/windows/wide_path.h"

#include <windows.h>

std::wstring wide_path(const char* path) {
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
