// Bytes as the tests hold them, and the conversions between bytes, text and
// readable failure output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using bytes = std::vector<std::uint8_t>;

bytes to_bytes(std::string_view text);
std::string as_string(const bytes& data);

// The bytes as two hex digits each, separated by blanks: readable failure output.
std::string hex(const bytes& data);

}  // namespace test_support
