// Failures as values. Each function of the codec that can fail takes an
// lzh8_error, fills it where the failure is found and returns false (or a
// null pointer); its caller passes the failure up unchanged. The message is
// the whole report line the programs print, in one of three forms:
//
//   file:line:function: message                  (check failure)
//   file:line:function:operation: system text    (call failure)
//   file:line:function:operation: unexpected EOF (stream failure at end of file)
//
// The place is captured where the failure is recorded: the default
// arguments are evaluated at the call site, and __builtin_FUNCTION gives the
// bare name of the enclosing function (std::source_location::function_name
// gives a whole signature on GCC). The file is cut to its own name, so that
// no build machine's directory ever shows.
#pragma once

#include "lzh8.h"

namespace lzh8 {

// An empty error: code LZH8_OK, empty message.
void clear_error(lzh8_error& error);

// A failed internal check or data that breaks the format. Returns false.
bool fail_check(lzh8_error& error, int code, const char* message, const char* file = __builtin_FILE(),
                int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());

// A failed call that set the system error number `system_error` (errno):
// its text follows the operation. Returns false.
bool fail_call(lzh8_error& error, int code, const char* operation, int system_error,
               const char* file = __builtin_FILE(), int line = __builtin_LINE(),
               const char* function = __builtin_FUNCTION());

// A read or write that moved fewer bytes than asked: "unexpected EOF" when
// the stream was at its end, else the operation and the system's text, as
// perror would print them. Returns false.
bool fail_stream(lzh8_error& error, int code, const char* operation, bool at_end, int system_error,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                 const char* function = __builtin_FUNCTION());

}  // namespace lzh8
