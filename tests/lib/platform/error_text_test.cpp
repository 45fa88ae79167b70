// The system's text for an error number, as report lines quote it: the
// C library's own words, cut to the room given and always terminated.
#include "lib/platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(ErrorText, TheSystemsOwnWords) {
    for (const int e : {ENOENT, EACCES, ENOSPC, ENOMEM, EISDIR}) {
        char text[256];
        lzh8::system_error_text(e, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string(std::strerror(e))) << e;
    }
}

TEST(ErrorText, CutToTheRoomGiven) {
    char text[8];
    std::memset(text, 'x', sizeof text);
    lzh8::system_error_text(ENOENT, text, 6);
    EXPECT_EQ(std::string(text), std::string(std::strerror(ENOENT)).substr(0, 5));
    EXPECT_EQ(text[6], 'x');  // nothing written past the room
    char untouched = 'u';
    lzh8::system_error_text(ENOENT, &untouched, 0);
    EXPECT_EQ(untouched, 'u');
}

}  // namespace
