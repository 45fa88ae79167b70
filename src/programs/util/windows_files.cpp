#include "programs/util/windows_files.h"

#if defined(_WIN32)

#include <io.h>
#include <windows.h>

namespace {

std::string utf8_of(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string text(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    return text;
}

bool identity_of_handle(HANDLE handle, file_identity& identity) {
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information) == 0) return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.regular = !identity.directory;
    return true;
}

}  // namespace

std::vector<std::string> utf8_arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_of(wide[i]));
    LocalFree(wide);
    return arguments;
}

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

bool identity_of_path(const char* path, file_identity& identity) {
    // No access asked: enough to read the identity, even of a file that is
    // open elsewhere; directories need backup semantics to be opened at all.
    HANDLE handle = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identity_of_handle(handle, identity);
    CloseHandle(handle);
    return known;
}

bool identity_of_stream(std::FILE* stream, file_identity& identity) {
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) return false;
    return identity_of_handle(reinterpret_cast<HANDLE>(handle), identity);
}

bool stream_is_console(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0 || !_isatty(fd)) return false;
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

#endif
