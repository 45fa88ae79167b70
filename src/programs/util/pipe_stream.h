// A stream that cannot be positioned (a pipe, a FIFO, a terminal), seen as
// a byte_stream that can: what has been read is kept in memory, and more is
// read only as far as a read asks. The decoder reads at increasing offsets,
// so a stream is read once, and never beyond what its decoding needs: an
// endless input such as /dev/zero is read only as far as its first bytes.
// Every read gives what the same bytes in a regular file would give,
// including at the end of the data and beyond it: the bytes held are read
// as memory (lzh8::memory_stream), which behaves as such a file.
#pragma once

#include <cstdio>

#include "lib/common/byte_stream.h"
#include "programs/util/read_buffer.h"

class pipe_stream final : public lzh8::byte_stream {
public:
    explicit pipe_stream(std::FILE* file) : file_(file) {}
    ~pipe_stream();
    pipe_stream(const pipe_stream&) = delete;
    pipe_stream& operator=(const pipe_stream&) = delete;

    bool seek(lzh8::file_offset offset, int& system_error) override { return held_bytes_.seek(offset, system_error); }
    std::size_t read(void* buffer, std::size_t length, int& system_error) override;
    // Refused with EBADF, as a stream open for reading only refuses it.
    std::size_t write(const void* data, std::size_t length, int& system_error) override {
        return held_bytes_.write(data, length, system_error);
    }
    bool at_end() const override { return held_bytes_.at_end(); }

private:
    std::FILE* file_;
    read_buffer held_;
    // The bytes of held_, read as memory; its position is the stream's.
    lzh8::memory_stream held_bytes_ = lzh8::memory_stream::for_reading(nullptr, 0);
};
