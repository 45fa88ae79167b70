// The system's own words for an error number, as the report lines quote
// them.
#pragma once

namespace lzh8 {

// The system's text for an error number, as strerror gives it, into `text`
// (always NUL-terminated, cut to `size`); safe from several threads at once.
void system_error_text(int system_error, char* text, unsigned size);

}  // namespace lzh8
