// Checks of the invariants that the code's comments state. On in debug,
// sanitizer and fuzzing builds (no NDEBUG, or LZH8_ASSERTIONS defined),
// where a broken one stops the process at once with its place; compiled
// away in release builds, where the expression is not evaluated.
#pragma once

#if defined(LZH8_ASSERTIONS) || !defined(NDEBUG)

#include <cstdio>
#include <cstdlib>

namespace lzh8 {
[[noreturn]] inline void assertion_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}
}  // namespace lzh8

#define LZH8_ASSERT(condition) ((condition) ? (void)0 : ::lzh8::assertion_failed(#condition, __FILE__, __LINE__))

#else

#define LZH8_ASSERT(condition) ((void)sizeof((condition) ? 1 : 0))

#endif
