#include "programs/util/numbers.h"

#include <cerrno>
#include <cstdlib>

#include "programs/util/report.h"

long read_long(const char* text) {
    errno = 0;
    char* stop = nullptr;
    const long value = std::strtol(text, &stop, 0);
    if (errno != 0) report_call_failure("strtol");
    if (*stop != '\0') report_check_failure("bad number format");
    return value;
}

int print_spaces(std::FILE* stream, int count) {
    // A negative field width means a left-aligned field of the same size.
    return std::fprintf(stream, "%*s", count, "");
}
