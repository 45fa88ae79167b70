/*
 * Moves raw bytes and fixed-size integers between stdio streams and memory, and sends failed seeks
 * and incomplete transfers to the report functions instead of returning a status. Integers pass
 * through a small byte array that the byte_order helpers fill or decode. The _seek forms position
 * the stream, then mostly hand over to the plain form, so the stream is left just after the bytes
 * moved. Two results are left to the caller: the short count of get_bytes_upto_seek at end of
 * file, and the false of get_bytes_to_end for an input over its limit.
 */
#include "util/file_io.h"

#include <cerrno>
#include <cstdlib>

#include "util/byte_order.h"
#include "util/report.h"
#include "util/stream_info.h"

namespace {

// Each public function reports its own failures, so that the report names
// it; these helpers only say whether the transfer was complete.
bool seek_to(std::FILE* stream, file_offset offset) {
    // Offsets are absolute, counted from the start of the file.
    return stream_seek(stream, offset, SEEK_SET) == 0;
}
bool write_all(std::FILE* stream, const void* data, std::size_t length) {
    return std::fwrite(data, 1, length, stream) == length;
}
bool read_all(std::FILE* stream, void* buffer, std::size_t length) {
    return std::fread(buffer, 1, length, stream) == length;
}

}  // namespace

// A length of 0 succeeds, since fwrite then returns 0, which equals the length asked for.
void put_bytes(std::FILE* stream, const void* data, std::size_t length) {
    if (!write_all(stream, data, length)) report_stream_failure("fwrite", stream);
}
void put_bytes_seek(file_offset offset, std::FILE* stream, const void* data, std::size_t length) {
    // Only the seek is reported here; a write that falls short is reported inside put_bytes. The
    // other _seek functions that call a plain form divide the work the same way.
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    put_bytes(stream, data, length);
}

void put_32_le(std::uint32_t value, std::FILE* stream) {
    std::uint8_t bytes[4];
    poke_32_le(value, bytes);
    if (!write_all(stream, bytes, 4)) report_stream_failure("fwrite", stream);
}
void put_32_le_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    put_32_le(value, stream);
}
void put_32_be(std::uint32_t value, std::FILE* stream) {
    std::uint8_t bytes[4];
    poke_32_be(value, bytes);
    if (!write_all(stream, bytes, 4)) report_stream_failure("fwrite", stream);
}
void put_32_be_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    put_32_be(value, stream);
}
void put_16_le(std::uint32_t value, std::FILE* stream) {
    std::uint8_t bytes[2];
    // Only the low 16 bits are kept, without a range check: 0x12345 is written as 0x2345.
    poke_16_le(static_cast<std::uint16_t>(value), bytes);
    if (!write_all(stream, bytes, 2)) report_stream_failure("fwrite", stream);
}
void put_16_le_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    put_16_le(value, stream);
}
void put_16_be(std::uint32_t value, std::FILE* stream) {
    std::uint8_t bytes[2];
    poke_16_be(static_cast<std::uint16_t>(value), bytes);
    if (!write_all(stream, bytes, 2)) report_stream_failure("fwrite", stream);
}
void put_16_be_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    put_16_be(value, stream);
}
void put_byte(std::uint32_t value, std::FILE* stream) {
    // Keeps the low 8 bits, so 0x1FF is written as 0xFF.
    const std::uint8_t byte = static_cast<std::uint8_t>(value);
    if (!write_all(stream, &byte, 1)) report_stream_failure("fwrite", stream);
}
void put_byte_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    put_byte(value, stream);
}

void get_bytes(std::FILE* stream, void* buffer, std::size_t length) {
    // End of file before length bytes counts as a failure here; get_bytes_upto_seek is the form
    // that accepts it.
    if (!read_all(stream, buffer, length)) report_stream_failure("fread", stream);
}
void get_bytes_seek(file_offset offset, std::FILE* stream, void* buffer, std::size_t length) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    get_bytes(stream, buffer, length);
}
std::uint64_t get_64_be(std::FILE* stream) {
    std::uint8_t bytes[8];
    // The array starts uninitialized, so a count short of 8 must be reported before the bytes are
    // decoded. The narrower readers follow the same order.
    if (!read_all(stream, bytes, 8)) report_stream_failure("fread", stream);
    return peek_64_be(bytes);
}
std::uint64_t get_64_be_seek(file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    return get_64_be(stream);
}
std::uint32_t get_32_le(std::FILE* stream) {
    std::uint8_t bytes[4];
    if (!read_all(stream, bytes, 4)) report_stream_failure("fread", stream);
    return peek_32_le(bytes);
}
std::uint32_t get_32_le_seek(file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    return get_32_le(stream);
}
std::uint32_t get_32_be(std::FILE* stream) {
    std::uint8_t bytes[4];
    if (!read_all(stream, bytes, 4)) report_stream_failure("fread", stream);
    return peek_32_be(bytes);
}
std::uint32_t get_32_be_seek(file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    return get_32_be(stream);
}
std::uint16_t get_16_le(std::FILE* stream) {
    std::uint8_t bytes[2];
    if (!read_all(stream, bytes, 2)) report_stream_failure("fread", stream);
    return peek_16_le(bytes);
}
std::uint16_t get_16_le_seek(file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    return get_16_le(stream);
}
std::uint16_t get_16_be(std::FILE* stream) {
    std::uint8_t bytes[2];
    if (!read_all(stream, bytes, 2)) report_stream_failure("fread", stream);
    return peek_16_be(bytes);
}
std::uint16_t get_16_be_seek(file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    return get_16_be(stream);
}
std::uint8_t get_byte(std::FILE* stream) {
    std::uint8_t byte;
    if (!read_all(stream, &byte, 1)) report_stream_failure("fread", stream);
    return byte;
}
std::uint8_t get_byte_seek(file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    return get_byte(stream);
}

std::size_t get_bytes_upto_seek(file_offset offset, std::FILE* stream, void* buffer,
                                std::size_t length) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    const std::size_t got = std::fread(buffer, 1, length, stream);
    // A short count alone is not a failure: an offset 10 bytes before the end with a length of 50
    // returns 10, and one beyond the end returns 0. Only the error indicator leads to a report.
    if (got < length && std::ferror(stream)) report_stream_failure("fread", stream);
    return got;
}

// Copies length bytes from offset in source to wherever destination stands. The source is
// positioned once and then read in sequence, so the two must be different streams. A source that
// ends early is reported, after the chunks before it have already been written.
void dump(std::FILE* source, std::FILE* destination, file_offset offset, std::uint32_t length) {
    constexpr std::uint32_t chunk_size = 2048;
    std::uint8_t buffer[chunk_size];
    if (!seek_to(source, offset)) report_call_failure("fseek");
    while (length != 0) {
        // The last chunk takes the remainder: 5000 bytes go as 2048, 2048 and 904.
        const std::uint32_t chunk = length < chunk_size ? length : chunk_size;
        if (!read_all(source, buffer, chunk)) report_stream_failure("fread", source);
        if (!write_all(destination, buffer, chunk)) report_stream_failure("fwrite", destination);
        length -= chunk;
    }
}

file_offset pad_to_multiple(file_offset offset, file_offset block_size, std::FILE* stream) {
    // Rounds up by integer division, so block_size must be positive. Offset 13 with blocks of 8
    // gives 20 / 8 * 8 = 16, and zeros go to 13, 14 and 15. Offset 16 gives 16 and writes nothing,
    // which also leaves the stream unpositioned.
    const file_offset end = (offset + block_size - 1) / block_size * block_size;
    for (file_offset at = offset; at < end; ++at) put_byte_seek(0, at, stream);
    return end;
}

namespace {

// `have` plus the bytes left in `stream`, counted up to `most`.
std::size_t count_to_end(std::FILE* stream, std::size_t have, std::size_t most) {
    // The bytes are read only to be counted and each block overwrites the last, so this needs no
    // heap memory. The result can pass most by part of a block, which does not matter to a caller
    // that only compares it with a limit.
    std::uint8_t scratch[4096];
    while (have < most) {
        const std::size_t got = std::fread(scratch, 1, sizeof scratch, stream);
        have += got;
        if (got < sizeof scratch) break;
    }
    return have;
}

}  // namespace

// Reads from the stream's current position to its end. On true the caller owns buffer and releases
// it with free; on false buffer and length are left as they were.
bool get_bytes_to_end(std::FILE* stream, std::size_t limit, std::uint8_t*& buffer, std::size_t& length) {
    constexpr std::size_t first_capacity = std::size_t{1} << 16;
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    std::size_t have = 0;
    // One byte more than the limit tells an input of exactly `limit` bytes
    // from a longer one, and bounds the memory of an endless input.
    const std::size_t most = limit < SIZE_MAX ? limit + 1 : limit;
    for (;;) {
        if (have == capacity) {
            // A full buffer of limit + 1 bytes already proves the input too long, so reading stops
            // here and the test after the loop refuses it.
            if (capacity == most) break;
            // Testing against half of most avoids overflow in the doubling. With a limit of
            // 100000, most is 100001 and the capacity goes 65536, then 100001.
            std::size_t grown = capacity == 0 ? first_capacity : capacity > most / 2 ? most : 2 * capacity;
            // Matters for small limits: with a limit of 10 the first capacity is cut from 65536 to
            // 11.
            if (grown > most) grown = most;
            // Kept in a separate pointer because a failed realloc leaves the old block allocated,
            // and it still has to be freed.
            auto* bigger = static_cast<std::uint8_t*>(std::realloc(data, grown));
            if (bigger == nullptr) {
                // Out of memory: an input that is too large anyway (an
                // endless one, on a 32-bit system) is refused as such.
                const int saved = errno;
                std::free(data);
                // The bytes already read are gone by now, but their number in have is enough to go
                // on counting.
                if (count_to_end(stream, have, most) > limit) return false;
                errno = saved;
                report_call_failure("realloc");
            }
            data = bigger;
            capacity = grown;
        }
        const std::size_t got = std::fread(data + have, 1, capacity - have, stream);
        have += got;
        // fread comes back short only at the end of the file or on an error.
        if (have < capacity) {
            if (std::ferror(stream)) report_stream_failure("fread", stream);
            break;
        }
    }
    if (have > limit) {
        std::free(data);
        return false;
    }
    // An empty input has still had its first block allocated; it is released so that the caller
    // gets a null buffer with length 0.
    if (have == 0) {
        std::free(data);
        data = nullptr;
    }
    buffer = data;
    length = have;
    return true;
}
