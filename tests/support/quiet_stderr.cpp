/*
 * Sends standard error to the null device on construction and puts it back in restore(), by
 * swapping either the stdio pointer or descriptor 2; a flag turns a second restore() into a no-op.
 */
#include "quiet_stderr.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace test_support {

#if defined(__GLIBC__)
// The GNU C library lets a program assign stderr.
quiet_stderr::quiet_stderr() {
    // Opened once and shared by every later instance, so restore() must leave it open.
    static std::FILE* const null_stream = std::fopen("/dev/null", "w");
    if (null_stream == nullptr) return;
    std::fflush(stderr);
    saved_ = stderr;
    stderr = null_stream;
    quiet_ = true;
}

void quiet_stderr::restore() {
    if (!quiet_) return;
    std::fflush(stderr);
    stderr = saved_;
    quiet_ = false;
}
#else
quiet_stderr::quiet_stderr() {
    std::fflush(stderr);
#if defined(_WIN32)
    const int null = open("NUL", O_WRONLY);
#else
    const int null = open("/dev/null", O_WRONLY);
#endif
    if (null < 0) return;
    saved_ = dup(2);
    dup2(null, 2);
    close(null);
    quiet_ = saved_ >= 0;
}

void quiet_stderr::restore() {
    if (!quiet_) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    quiet_ = false;
}
#endif

}  // namespace test_support
