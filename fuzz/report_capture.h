// A fatal report, caught instead of ending the process (report_capture.cpp).
#pragma once

#include <string>

struct captured_report {
    std::string line;  // exactly what the real facility prints on standard error
};
