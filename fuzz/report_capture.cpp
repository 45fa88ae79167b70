/*
 * Installs a handler that throws each report.
 */
#include "report_capture.h"

#include "programs/util/report.h"

namespace {

// message lacks the newline, so it is added.
[[noreturn]] void throw_report(const lzh8_error& error) { throw captured_report{std::string(error.message) + "\n"}; }

}  // namespace

void capture_reports() { set_report_handler(throw_report); }
