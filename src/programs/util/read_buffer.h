// Bytes read from a stream into memory that grows as far as a reader asks:
// what reading a pipe, a FIFO or a device to its end, or as far as the
// decoder needs, has in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct read_buffer {
    std::uint8_t* data = nullptr;  // from malloc; the owner frees it
    std::size_t size = 0;          // bytes held
    std::size_t room = 0;
    bool ended = false;            // the stream has no more bytes
};

// Reads from `stream` until `buffer` holds `wanted` bytes (at most `most`)
// or the stream ends. The room starts at 64 KiB and doubles, up to `most`.
// False, with errno as the system left it, on a read error; false with
// ENOMEM when the room cannot grow. What was read stays held either way.
bool read_into(std::FILE* stream, read_buffer& buffer, std::size_t wanted, std::size_t most);
