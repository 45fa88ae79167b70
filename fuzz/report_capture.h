// Fatal reports caught instead of ending the process, so that a reporting
// function (the plain model decoder) can run many times in one process.
#pragma once

#include <string>

struct captured_report {
    std::string line;  // exactly what the report prints on standard error
};

// From here on every report throws a captured_report.
void capture_reports();
