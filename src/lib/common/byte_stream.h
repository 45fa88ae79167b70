// What the codec reads and writes: a file-like stream of bytes with a
// position. The programs give it files, the C API gives it memory, and the
// checked transfers (file_io.h) report the same failures in the same words
// for both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lzh8 {

// A byte offset from the start of a stream. Negative offsets are refused by
// the positioning itself.
using file_offset = std::int64_t;

class byte_stream {
public:
    // Positions the stream `offset` bytes from its start. On failure returns
    // false and stores the system's error number in `system_error`.
    virtual bool seek(file_offset offset, int& system_error) = 0;
    // Reads up to `length` bytes at the position and moves past them. Fewer
    // arrive only at the end of the data (at_end() is then true) or on an
    // error (its number in `system_error`).
    virtual std::size_t read(void* buffer, std::size_t length, int& system_error) = 0;
    // Writes up to `length` bytes at the position and moves past them; fewer
    // only on an error, whose number goes to `system_error`.
    virtual std::size_t write(const void* data, std::size_t length, int& system_error) = 0;
    // Whether a read has met the end of the data, as feof tells of a file.
    virtual bool at_end() const = 0;

protected:
    ~byte_stream() = default;
};

// A stream over memory. Reading: `size` bytes at `data`; positions beyond
// them are allowed and read as the end. Writing: into `data`, at most
// `capacity` bytes; a write beyond them stops there, fails with ENOSPC and
// marks the stream as overflowed.
class memory_stream final : public byte_stream {
public:
    static memory_stream for_reading(const void* data, std::size_t size);
    static memory_stream for_writing(void* data, std::size_t capacity);

    bool seek(file_offset offset, int& system_error) override;
    std::size_t read(void* buffer, std::size_t length, int& system_error) override;
    std::size_t write(const void* data, std::size_t length, int& system_error) override;
    bool at_end() const override { return at_end_; }

    // Reading: the bytes moved to `data` and grown to `size`, the first ones
    // unchanged (a buffer filled from a stream as far as reads ask); the
    // position and the end indicator stay, so that the stream reads on as
    // if it had held them all along.
    void extend_input(const void* data, std::size_t size) {
        in_ = static_cast<const std::uint8_t*>(data);
        size_ = size;
    }
    // Where the next read or write starts.
    std::uint64_t position() const { return position_; }

    // The end of what was written: one past the highest byte stored.
    std::size_t written() const { return high_; }
    bool overflowed() const { return overflowed_; }

private:
    memory_stream(const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool writing)
        : in_(in), out_(out), size_(size), writing_(writing) {}
    const std::uint8_t* in_;   // may be null when size_ is 0
    std::uint8_t* out_;
    std::size_t size_;         // bytes to read, or room to write
    bool writing_;
    std::uint64_t position_ = 0;
    std::size_t high_ = 0;
    bool at_end_ = false;
    bool overflowed_ = false;
};

}  // namespace lzh8
