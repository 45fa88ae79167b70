// Checked transfers at explicit offsets over a byte_stream. Every function
// either moves all of its bytes and returns true, or fills `error` and
// returns false:
//   - a failed positioning: call failure "fseek", under the name of the
//     _seek function;
//   - a short read or write: stream failure "fread" or "fwrite", under the
//     name of the plain function that moved the bytes, ending in
//     "unexpected EOF" when the stream is at its end.
// A _seek function always positions the stream first, even when it already
// stands at the offset, and then does exactly what its plain partner does.
// Writers take the value first, then the offset, then the stream; readers
// take the offset, then the stream, then where the value goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/common/byte_stream.h"
#include "lzh8.h"

namespace lzh8 {

bool put_bytes(byte_stream& stream, const void* data, std::size_t length, lzh8_error& error);
bool put_bytes_seek(file_offset offset, byte_stream& stream, const void* data, std::size_t length,
                    lzh8_error& error);
bool put_32_le(std::uint32_t value, byte_stream& stream, lzh8_error& error);
bool put_32_le_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error);
bool put_32_be(std::uint32_t value, byte_stream& stream, lzh8_error& error);
bool put_32_be_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error);
bool put_16_le(std::uint32_t value, byte_stream& stream, lzh8_error& error);
bool put_16_le_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error);
bool put_16_be(std::uint32_t value, byte_stream& stream, lzh8_error& error);
bool put_16_be_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error);
bool put_byte(std::uint32_t value, byte_stream& stream, lzh8_error& error);
bool put_byte_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error);

bool get_bytes(byte_stream& stream, void* buffer, std::size_t length, lzh8_error& error);
bool get_bytes_seek(file_offset offset, byte_stream& stream, void* buffer, std::size_t length, lzh8_error& error);
bool get_64_be(byte_stream& stream, std::uint64_t& value, lzh8_error& error);
bool get_64_be_seek(file_offset offset, byte_stream& stream, std::uint64_t& value, lzh8_error& error);
bool get_32_le(byte_stream& stream, std::uint32_t& value, lzh8_error& error);
bool get_32_le_seek(file_offset offset, byte_stream& stream, std::uint32_t& value, lzh8_error& error);
bool get_32_be(byte_stream& stream, std::uint32_t& value, lzh8_error& error);
bool get_32_be_seek(file_offset offset, byte_stream& stream, std::uint32_t& value, lzh8_error& error);
bool get_16_le(byte_stream& stream, std::uint16_t& value, lzh8_error& error);
bool get_16_le_seek(file_offset offset, byte_stream& stream, std::uint16_t& value, lzh8_error& error);
bool get_16_be(byte_stream& stream, std::uint16_t& value, lzh8_error& error);
bool get_16_be_seek(file_offset offset, byte_stream& stream, std::uint16_t& value, lzh8_error& error);
bool get_byte(byte_stream& stream, std::uint8_t& value, lzh8_error& error);
bool get_byte_seek(file_offset offset, byte_stream& stream, std::uint8_t& value, lzh8_error& error);

// Reads up to `length` bytes at `offset` into `buffer` and stores how many
// arrived in `got`: fewer than asked only at the end of the stream. A read
// error (not the end) is a failure. For readers that look ahead of what a
// stream needs.
bool get_bytes_upto_seek(file_offset offset, byte_stream& stream, void* buffer, std::size_t length,
                         std::size_t& got, lzh8_error& error);

}  // namespace lzh8
