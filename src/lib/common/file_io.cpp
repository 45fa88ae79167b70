/*
 * Moves blocks and fixed-width integers between a byte_stream and memory, all or nothing in what
 * is reported: a short transfer becomes a recorded failure and false. Integers pass through a
 * small local array, where the byte-order helpers convert them, so the host's own order plays no
 * part. Calls without an offset continue at the stream's current position; the seek forms position
 * first and then hand over to the plain form. Each call starts with its own zeroed error number,
 * which the stream fills on failure.
 */
#include "lib/common/file_io.h"

#include "lib/common/byte_order.h"
#include "lib/common/error.h"

namespace lzh8 {

namespace {

// Each public function records its own failures, so that the report names
// it; these helpers only say whether the transfer was complete.
bool seek_to(byte_stream& stream, file_offset offset, int& system_error) {
    return stream.seek(offset, system_error);
}
// Partial writes are not retried: anything but the full length counts as a failure, though the
// bytes already moved stay in the stream and its position has advanced.
bool write_all(byte_stream& stream, const void* data, std::size_t length, int& system_error) {
    return stream.write(data, length, system_error) == length;
}
bool read_all(byte_stream& stream, void* buffer, std::size_t length, int& system_error) {
    return stream.read(buffer, length, system_error) == length;
}
// A short read at the end of the data is a stream cut short; anything else
// is the system's failure.
int read_failure_code(const byte_stream& stream) { return stream.at_end() ? LZH8_E_TRUNCATED : LZH8_E_IO; }

}  // namespace

bool put_bytes(byte_stream& stream, const void* data, std::size_t length, lzh8_error& error) {
    int e = 0;
    // fail_stream takes the function name from this call site, so the call stands in each public
    // function and not in write_all, which would otherwise be named in every report. A memory
    // stream for writing never sets at_end, so a full buffer is reported with the text for ENOSPC.
    if (!write_all(stream, data, length, e)) return fail_stream(error, LZH8_E_IO, "fwrite", stream.at_end(), e);
    return true;
}
bool put_bytes_seek(file_offset offset, byte_stream& stream, const void* data, std::size_t length,
                    lzh8_error& error) {
    int e = 0;
    // Only a failed seek is recorded under this function's name. Once the position is set, a
    // failed transfer is reported by the plain function called next, and its record is passed up
    // unchanged. The other seek forms work the same way.
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return put_bytes(stream, data, length, error);
}

bool put_32_le(std::uint32_t value, byte_stream& stream, lzh8_error& error) {
    std::uint8_t bytes[4];
    // The lowest byte goes first: 0x11223344 is stored as 44 33 22 11.
    poke_32_le(value, bytes);
    int e = 0;
    if (!write_all(stream, bytes, 4, e)) return fail_stream(error, LZH8_E_IO, "fwrite", stream.at_end(), e);
    return true;
}
bool put_32_le_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return put_32_le(value, stream, error);
}
bool put_32_be(std::uint32_t value, byte_stream& stream, lzh8_error& error) {
    std::uint8_t bytes[4];
    // The highest byte goes first: 0x11223344 is stored as 11 22 33 44.
    poke_32_be(value, bytes);
    int e = 0;
    if (!write_all(stream, bytes, 4, e)) return fail_stream(error, LZH8_E_IO, "fwrite", stream.at_end(), e);
    return true;
}
bool put_32_be_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return put_32_be(value, stream, error);
}
bool put_16_le(std::uint32_t value, byte_stream& stream, lzh8_error& error) {
    std::uint8_t bytes[2];
    // The parameter is 32 bits wide but only the low 16 are kept, without an error: 0x12345 is
    // written as 45 23. A caller must check the range itself if the upper bits matter.
    poke_16_le(static_cast<std::uint16_t>(value), bytes);
    int e = 0;
    if (!write_all(stream, bytes, 2, e)) return fail_stream(error, LZH8_E_IO, "fwrite", stream.at_end(), e);
    return true;
}
bool put_16_le_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return put_16_le(value, stream, error);
}
bool put_16_be(std::uint32_t value, byte_stream& stream, lzh8_error& error) {
    std::uint8_t bytes[2];
    // The same silent cut to 16 bits applies here, with the high byte first: 0x12345 is written as
    // 23 45.
    poke_16_be(static_cast<std::uint16_t>(value), bytes);
    int e = 0;
    if (!write_all(stream, bytes, 2, e)) return fail_stream(error, LZH8_E_IO, "fwrite", stream.at_end(), e);
    return true;
}
bool put_16_be_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return put_16_be(value, stream, error);
}
bool put_byte(std::uint32_t value, byte_stream& stream, lzh8_error& error) {
    // Only the low 8 bits survive, so 0x1FF is written as FF.
    const std::uint8_t byte = static_cast<std::uint8_t>(value);
    int e = 0;
    if (!write_all(stream, &byte, 1, e)) return fail_stream(error, LZH8_E_IO, "fwrite", stream.at_end(), e);
    return true;
}
bool put_byte_seek(std::uint32_t value, file_offset offset, byte_stream& stream, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return put_byte(value, stream, error);
}

bool get_bytes(byte_stream& stream, void* buffer, std::size_t length, lzh8_error& error) {
    int e = 0;
    // The code and the text both depend on at_end: a stream that ran out gives LZH8_E_TRUNCATED
    // and "unexpected EOF", any other short read LZH8_E_IO and the system's text. The buffer may
    // already hold the bytes that did arrive, so its content must not be used after a failure.
    if (!read_all(stream, buffer, length, e))
        return fail_stream(error, read_failure_code(stream), "fread", stream.at_end(), e);
    return true;
}
bool get_bytes_seek(file_offset offset, byte_stream& stream, void* buffer, std::size_t length, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return get_bytes(stream, buffer, length, error);
}
bool get_64_be(byte_stream& stream, std::uint64_t& value, lzh8_error& error) {
    std::uint8_t bytes[8];
    int e = 0;
    if (!read_all(stream, bytes, 8, e))
        return fail_stream(error, read_failure_code(stream), "fread", stream.at_end(), e);
    // Assigned only after all 8 bytes have arrived, so a failed read leaves the caller's value as
    // it was. The narrower integer reads below keep the same rule.
    value = peek_64_be(bytes);
    return true;
}
bool get_64_be_seek(file_offset offset, byte_stream& stream, std::uint64_t& value, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return get_64_be(stream, value, error);
}
bool get_32_le(byte_stream& stream, std::uint32_t& value, lzh8_error& error) {
    std::uint8_t bytes[4];
    int e = 0;
    if (!read_all(stream, bytes, 4, e))
        return fail_stream(error, read_failure_code(stream), "fread", stream.at_end(), e);
    // The first byte read is the lowest: 44 33 22 11 gives 0x11223344. It must mirror poke_32_le
    // for values to survive a round trip.
    value = peek_32_le(bytes);
    return true;
}
bool get_32_le_seek(file_offset offset, byte_stream& stream, std::uint32_t& value, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return get_32_le(stream, value, error);
}
bool get_32_be(byte_stream& stream, std::uint32_t& value, lzh8_error& error) {
    std::uint8_t bytes[4];
    int e = 0;
    if (!read_all(stream, bytes, 4, e))
        return fail_stream(error, read_failure_code(stream), "fread", stream.at_end(), e);
    value = peek_32_be(bytes);
    return true;
}
bool get_32_be_seek(file_offset offset, byte_stream& stream, std::uint32_t& value, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return get_32_be(stream, value, error);
}
bool get_16_le(byte_stream& stream, std::uint16_t& value, lzh8_error& error) {
    std::uint8_t bytes[2];
    int e = 0;
    if (!read_all(stream, bytes, 2, e))
        return fail_stream(error, read_failure_code(stream), "fread", stream.at_end(), e);
    // The bytes 45 23 give 0x2345; the big-endian form below reads the same two bytes as 0x4523.
    value = peek_16_le(bytes);
    return true;
}
bool get_16_le_seek(file_offset offset, byte_stream& stream, std::uint16_t& value, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return get_16_le(stream, value, error);
}
bool get_16_be(byte_stream& stream, std::uint16_t& value, lzh8_error& error) {
    std::uint8_t bytes[2];
    int e = 0;
    if (!read_all(stream, bytes, 2, e))
        return fail_stream(error, read_failure_code(stream), "fread", stream.at_end(), e);
    value = peek_16_be(bytes);
    return true;
}
bool get_16_be_seek(file_offset offset, byte_stream& stream, std::uint16_t& value, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return get_16_be(stream, value, error);
}
bool get_byte(byte_stream& stream, std::uint8_t& value, lzh8_error& error) {
    // The read goes into a local so that value changes only on success.
    std::uint8_t byte = 0;
    int e = 0;
    if (!read_all(stream, &byte, 1, e))
        return fail_stream(error, read_failure_code(stream), "fread", stream.at_end(), e);
    value = byte;
    return true;
}
bool get_byte_seek(file_offset offset, byte_stream& stream, std::uint8_t& value, lzh8_error& error) {
    int e = 0;
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    return get_byte(stream, value, error);
}

// The one read here that accepts fewer bytes than asked. Reaching the end of the data is a
// success, and got, which may be 0, tells how much of the buffer is valid; the rest is not filled
// in. Asking for 100 bytes with 30 left returns true with got at 30.
bool get_bytes_upto_seek(file_offset offset, byte_stream& stream, void* buffer, std::size_t length,
                         std::size_t& got, lzh8_error& error) {
    int e = 0;
    // On this path got is not assigned, so the caller must look at the result before using it.
    if (!seek_to(stream, offset, e)) return fail_call(error, LZH8_E_IO, "fseek", e);
    got = stream.read(buffer, length, e);
    // A short count alone does not tell the end from an error, so at_end decides. On an error got
    // still holds the number of bytes that arrived first.
    if (got < length && !stream.at_end()) return fail_stream(error, LZH8_E_IO, "fread", false, e);
    return true;
}

}  // namespace lzh8
