#include "lib/platform/error_text.h"

#include <cstdio>
#include <cstring>

#include "lzh8.h"

namespace lzh8 {

namespace {

// strerror_r comes in two shapes: the XSI one returns an int and fills the
// buffer, the GNU one returns the text (which may or may not be the buffer).
[[maybe_unused]] const char* text_of(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* text_of(const char* result, const char*) { return result; }

}  // namespace

void system_error_text(int system_error, char* text, unsigned size) {
    if (size == 0) return;
    char buffer[LZH8_ERROR_MESSAGE_SIZE];
    buffer[0] = '\0';
    const char* found = text_of(strerror_r(system_error, buffer, sizeof buffer), buffer);
    std::snprintf(text, size, "%s", found != nullptr ? found : "Unknown error");
}

}  // namespace lzh8
