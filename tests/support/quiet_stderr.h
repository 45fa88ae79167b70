// Keeps what the code under test prints on standard error (the progress
// lines) out of the test's output while it runs in this process.
#pragma once

#include <cstdio>

namespace test_support {

// From construction to restore() or destruction. With the GNU C library,
// stdio's stderr points at the null device and descriptor 2 stays as it
// is, so that a sanitizer's report, written straight to the descriptor, is
// still seen; elsewhere (Windows' C runtime cannot have its stderr
// assigned) descriptor 2 itself goes to the null device.
class quiet_stderr {
public:
    quiet_stderr();
    ~quiet_stderr() { restore(); }
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;
    // Standard error as it was, from here on.
    void restore();

private:
    bool quiet_ = false;
#if defined(__GLIBC__)
    std::FILE* saved_ = nullptr;
#else
    int saved_ = -1;
#endif
};

}  // namespace test_support
