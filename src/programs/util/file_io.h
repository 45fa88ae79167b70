// Checked file I/O at explicit offsets. Every function either transfers all
// of its bytes or ends the process with a report:
//   - a failed positioning: call failure report "fseek", under the name of
//     the _seek function (or dump);
//   - a short read or write: stream failure report "fread" or "fwrite",
//     under the name of the plain function that moved the bytes.
// A _seek function always positions the stream first, even when it already
// stands at the offset, and then does exactly what its plain partner does.
// Writers take the value first, then the offset, then the stream; readers
// take the offset, then the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lib/common/byte_stream.h"

// A byte offset from the start of a file. Negative offsets are refused by
// the positioning itself.
using file_offset = lzh8::file_offset;

void put_bytes(std::FILE* stream, const void* data, std::size_t length);
void put_bytes_seek(file_offset offset, std::FILE* stream, const void* data, std::size_t length);
void put_32_le(std::uint32_t value, std::FILE* stream);
void put_32_le_seek(std::uint32_t value, file_offset offset, std::FILE* stream);
void put_32_be(std::uint32_t value, std::FILE* stream);
void put_32_be_seek(std::uint32_t value, file_offset offset, std::FILE* stream);
void put_16_le(std::uint32_t value, std::FILE* stream);
void put_16_le_seek(std::uint32_t value, file_offset offset, std::FILE* stream);
void put_16_be(std::uint32_t value, std::FILE* stream);
void put_16_be_seek(std::uint32_t value, file_offset offset, std::FILE* stream);
void put_byte(std::uint32_t value, std::FILE* stream);
void put_byte_seek(std::uint32_t value, file_offset offset, std::FILE* stream);

void get_bytes(std::FILE* stream, void* buffer, std::size_t length);
void get_bytes_seek(file_offset offset, std::FILE* stream, void* buffer, std::size_t length);
std::uint64_t get_64_be(std::FILE* stream);
std::uint64_t get_64_be_seek(file_offset offset, std::FILE* stream);
std::uint32_t get_32_le(std::FILE* stream);
std::uint32_t get_32_le_seek(file_offset offset, std::FILE* stream);
std::uint32_t get_32_be(std::FILE* stream);
std::uint32_t get_32_be_seek(file_offset offset, std::FILE* stream);
std::uint16_t get_16_le(std::FILE* stream);
std::uint16_t get_16_le_seek(file_offset offset, std::FILE* stream);
std::uint16_t get_16_be(std::FILE* stream);
std::uint16_t get_16_be_seek(file_offset offset, std::FILE* stream);
std::uint8_t get_byte(std::FILE* stream);
std::uint8_t get_byte_seek(file_offset offset, std::FILE* stream);

// Reads up to `length` bytes at `offset` and returns how many arrived; fewer
// than asked only at the end of the file. A read error (not the end of the
// file) is fatal. For readers that look ahead of what a stream needs.
std::size_t get_bytes_upto_seek(file_offset offset, std::FILE* stream, void* buffer,
                                std::size_t length);

// Reads `stream` from its position to its end into memory from malloc (null
// when there are no bytes), for inputs whose length cannot be measured in
// advance: pipes, FIFOs, devices, files of the /proc kind. Returns false,
// having kept nothing, when there are more than `limit` bytes; at most
// limit + 1 bytes are ever held. A read error ends the process with the
// "fread" stream failure report, memory exhausted with "realloc".
bool get_bytes_to_end(std::FILE* stream, std::size_t limit, std::uint8_t*& buffer, std::size_t& length);

// Copies `length` bytes starting at `offset` of `source` to the current
// position of `destination`, through a 2048-byte buffer.
void dump(std::FILE* source, std::FILE* destination, file_offset offset, std::uint32_t length);

// Writes zero bytes from `offset` up to the next multiple of `block_size`
// (offset >= 0, block_size >= 1) and returns that multiple.
file_offset pad_to_multiple(file_offset offset, file_offset block_size, std::FILE* stream);
