// A standard library file stream seen as the codec's byte_stream, so that
// the codec reads and writes files with the same checked transfers (and the
// same reports) as memory.
#pragma once

#include <cstdio>

#include "lib/common/byte_stream.h"

class file_stream final : public lzh8::byte_stream {
public:
    explicit file_stream(std::FILE* file) : file_(file) {}
    bool seek(lzh8::file_offset offset, int& system_error) override;
    std::size_t read(void* buffer, std::size_t length, int& system_error) override;
    std::size_t write(const void* data, std::size_t length, int& system_error) override;
    bool at_end() const override;
    std::FILE* file() const { return file_; }

private:
    std::FILE* file_;
};
