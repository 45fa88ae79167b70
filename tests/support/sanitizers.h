// Whether this program is built under AddressSanitizer: GCC says so with
// __SANITIZE_ADDRESS__, clang through __has_feature. Its allocator and
// shadow memory change how much memory a program takes and how much
// address space it needs.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VORPACK_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORPACK_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace test_support {

#if defined(VORPACK_TEST_ADDRESS_SANITIZER)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif

}  // namespace test_support
