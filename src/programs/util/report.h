// Fatal reports. Every failure in the tools ends the process through one of
// these three facilities, so that each report has the same shape:
//
//   file:line:function: message                 (check failure)
//   file:line:function:operation: system text   (call failure)
//   file:line:function:operation: unexpected EOF (stream failure at end of file)
//
// The place is captured where the facility is called: the default arguments
// are evaluated at the call site, and __builtin_FUNCTION gives the bare name
// of the enclosing function (std::source_location::function_name gives a
// whole signature on GCC). The file is reduced to its own name at report time
// so that no build machine's directory ever shows.
#pragma once

#include <cstdio>

#include "lzh8.h"

// A failed internal check or input data that breaks the format.
[[noreturn]] void report_check_failure(const char* message,
                                       const char* file = __builtin_FILE(),
                                       int line = __builtin_LINE(),
                                       const char* function = __builtin_FUNCTION());

// A failed library call that set errno: the system's text for errno follows
// the prefix.
[[noreturn]] void report_call_failure(const char* operation,
                                      const char* file = __builtin_FILE(),
                                      int line = __builtin_LINE(),
                                      const char* function = __builtin_FUNCTION());

// A read or write that moved fewer bytes than asked. When the end-of-file
// indicator of `stream` is set the line ends in "unexpected EOF"; otherwise it
// carries the operation name and the system's text, as perror would print.
[[noreturn]] void report_stream_failure(const char* operation, std::FILE* stream,
                                        const char* file = __builtin_FILE(),
                                        int line = __builtin_LINE(),
                                        const char* function = __builtin_FUNCTION());

// A failure the codec returned: its report line, then the end of the process.
[[noreturn]] void report_error(const lzh8_error& error);

// What becomes of a report. By default it is printed on standard error and
// the process ends with status 1. A harness that runs a reporting function
// in process (the fuzzers, with the plain model) installs a handler that
// leaves by throwing; a handler that returns is followed by the default.
using report_handler = void (*)(const lzh8_error& error);
void set_report_handler(report_handler handler);
