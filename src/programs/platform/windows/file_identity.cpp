#include "programs/platform/file_identity.h"

#include <io.h>
#include <windows.h>

#include "programs/platform/windows/wide_path.h"

namespace {

// Only disk files have an identity; pipes, consoles and devices do not.
bool identity_of_handle(HANDLE handle, file_identity& identity) {
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information) == 0) return false;
    identity.device = information.dwVolumeSerialNumber;
    identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    identity.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.regular = !identity.directory;
    return true;
}

}  // namespace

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
