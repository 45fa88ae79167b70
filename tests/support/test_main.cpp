// The main of every test program.
//
// The fatal paths of the support library end the process, so they run in
// death tests. The threadsafe style starts the test program afresh for each
// death test instead of forking the current one, so that a child never
// inherits half-written stdio buffers or locks of the parent. Under a cross
// build's emulator the program cannot start itself again: there the death
// tests fork ("fast").
#include <gtest/gtest.h>

#include "process.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, test_support::under_emulator() ? "fast" : "threadsafe");
    return RUN_ALL_TESTS();
}
