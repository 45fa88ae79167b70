/*
 * Turns a failure into a code and one finished report line inside the caller's lzh8_error. The
 * three recorders share set_message for the bounded formatting and file_name_only for the place,
 * and each returns false so that a caller can return its result directly. A later failure recorded
 * in the same object replaces the earlier one.
 */
#include "lib/common/error.h"

#include "lib/platform/error_text.h"

#include <cstdarg>
#include <cstdio>

namespace lzh8 {

namespace {

const char* file_name_only(const char* path) {
    const char* name = path;
    // Both separators count on every host: "src/lib\a.cpp" gives "a.cpp", and a path without one
    // comes back whole. The result points into path.
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The whole report line into the message; a line too long for it is cut,
// never overrun.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void set_message(lzh8_error& error, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(error.message, sizeof error.message, format, arguments);
    va_end(arguments);
}

}  // namespace

void clear_error(lzh8_error& error) {
    error.code = LZH8_OK;
    error.message[0] = '\0';
}

bool fail_check(lzh8_error& error, int code, const char* message, const char* file, int line,
                const char* function) {
    error.code = code;
    set_message(error, "%s:%d:%s: %s", file_name_only(file), line, function, message);
    return false;
}

bool fail_call(lzh8_error& error, int code, const char* operation, int system_error, const char* file, int line,
               const char* function) {
    char text[LZH8_ERROR_MESSAGE_SIZE];
    system_error_text(system_error, text, sizeof text);
    error.code = code;
    set_message(error, "%s:%d:%s:%s: %s", file_name_only(file), line, function,
                  operation, text);
    return false;
}

bool fail_stream(lzh8_error& error, int code, const char* operation, bool at_end, int system_error,
                 const char* file, int line, const char* function) {
    error.code = code;
    if (at_end) {
        set_message(error, "%s:%d:%s:%s: unexpected EOF", file_name_only(file),
                      line, function, operation);
    } else {
        char text[LZH8_ERROR_MESSAGE_SIZE];
        system_error_text(system_error, text, sizeof text);
        // The operation appears twice on purpose, first as part of the place and then as the
        // perror-style prefix: "a.cpp:12:get_byte:fread: fread: text".
        set_message(error, "%s:%d:%s:%s: %s: %s", file_name_only(file), line,
                      function, operation, operation, text);
    }
    return false;
}

}  // namespace lzh8
