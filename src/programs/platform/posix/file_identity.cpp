/*
 * Looks a file up by path or by open descriptor and turns either stat result into an identity
 * through one shared conversion, so the two kinds compare directly.
 */
#include "programs/platform/file_identity.h"

#include <sys/stat.h>

namespace {

void identity_of_status(const struct stat& status, file_identity& identity) {
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    // Both flags stay false for a pipe, socket or device, though its numbers are filled in.
    identity.regular = S_ISREG(status.st_mode);
    identity.directory = S_ISDIR(status.st_mode);
}

}  // namespace

bool identity_of_path(const char* path, file_identity& identity) {
    struct stat status;
    if (stat(path, &status) != 0) return false;
    identity_of_status(status, identity);
    return true;
}

bool identity_of_stream(std::FILE* stream, file_identity& identity) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) return false;
    identity_of_status(status, identity);
    return true;
}
