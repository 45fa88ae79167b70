/*
 * Writes the message for an error number into the caller's buffer, or the bare number when
 * strerror_s fails.
 */
#include "lib/platform/error_text.h"

#include <cstdio>
#include <cstring>

namespace lzh8 {

void system_error_text(int system_error, char* text, unsigned size) {
    if (size == 0) return;
    if (strerror_s(text, size, system_error) != 0) std::snprintf(text, size, "Unknown error %d", system_error);
}

}  // namespace lzh8
