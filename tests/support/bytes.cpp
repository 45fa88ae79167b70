/*
 * Copies text to bytes and back unchanged, embedded zeros included, and formats bytes for failure
 * messages.
 */
#include "bytes.h"

#include <cstdio>

namespace test_support {

bytes to_bytes(std::string_view text) { return bytes(text.begin(), text.end()); }

std::string as_string(const bytes& data) { return std::string(data.begin(), data.end()); }

std::string hex(const bytes& data) {
    std::string text;
    char piece[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(piece, sizeof piece, "%02x", data[i]);
        // Bytes 0x0a, 0xff give "0a ff", without a trailing blank.
        if (i != 0) text += ' ';
        text += piece;
    }
    return text;
}

}  // namespace test_support
