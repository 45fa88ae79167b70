// Calls of the C API that the library's tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "lzh8.h"
#include "test_support.h"

namespace api_calls {

// `in` compressed by lzh8_compress in the given form, on `threads` threads
// (0: the library's choice); a failure fails the calling test.
inline test_support::bytes compress(const test_support::bytes& in, int nonstrict, int threads = 0) {
    test_support::bytes out(lzh8_compress_bound(in.size()));
    lzh8_options options{};
    options.nonstrict = nonstrict;
    options.threads = threads;
    std::size_t size = 0;
    lzh8_error error{};
    EXPECT_EQ(lzh8_compress(in.data(), in.size(), out.data(), out.size(), &size, &options, &error), LZH8_OK)
        << error.message;
    out.resize(size);
    return out;
}

}  // namespace api_calls
