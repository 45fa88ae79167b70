// What the test programs share that needs no GoogleTest: running programs,
// files and scratch directories, generated data, the report patterns, a
// quiet standard error. The fuzz programs link it too; the GoogleTest part
// is gtest_support.h.
#pragma once

#include "bytes.h"
#include "files.h"
#include "generated.h"
#include "process.h"
#include "quiet_stderr.h"
#include "reports.h"
#include "sanitizers.h"
