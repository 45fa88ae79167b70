/*
 * Turns the codec's transfers, which hand their errors back, into calls on a FILE* that either
 * succeed or end the process. The put_ and get_ functions pass a lambda to checked, which wraps
 * the stream, runs the codec's function of the same name and reports a failure; the readers of
 * single numbers go through read_value on the way. dump and get_bytes_to_end work on the FILE*
 * directly and report their own failures. Nothing is kept between calls but the stream's own
 * state, so calls without an offset depend on the order in which they are made.
 */
#include "programs/util/file_io.h"

#include <cerrno>
#include <cstdlib>

#include "lib/common/file_io.h"
#include "programs/platform/stream_info.h"
#include "programs/util/file_stream.h"
#include "programs/util/read_buffer.h"
#include "programs/util/report.h"

namespace {

// Every transfer is the codec's checked one on the file; a failure is
// reported as the codec describes it, from the place where it was found.
[[noreturn]] void exit_with(const lzh8_error& error) { report_error(error); }

// The adapter is made anew for each call. It holds only the pointer, while the position, the
// buffering and the end-of-file indicator live in the FILE, so nothing is lost when it goes and
// the stream stays open. `error` is looked at only when the transfer returns false.
template <typename Transfer>
void checked(std::FILE* stream, Transfer&& transfer) {
    file_stream file(stream);
    lzh8_error error;
    if (!transfer(file, error)) exit_with(error);
}

// Value stands only in the return type and the body, so the caller has to name it; Read is
// deduced. checked does not return after a failure, so the initial 0 cannot reach a caller as if
// it were data.
template <typename Value, typename Read>
Value read_value(std::FILE* stream, Read&& read) {
    Value value = 0;
    checked(stream, [&](file_stream& file, lzh8_error& error) { return read(file, value, error); });
    return value;
}

}  // namespace

// The lzh8:: qualifier picks the codec's function, which returns false and fills the error; the
// global function of the same name takes a FILE* and returns only on success. The one-line
// functions below follow the same pattern.
void put_bytes(std::FILE* stream, const void* data, std::size_t length) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_bytes(f, data, length, e); });
}
void put_bytes_seek(file_offset offset, std::FILE* stream, const void* data, std::size_t length) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_bytes_seek(offset, f, data, length, e); });
}
void put_32_le(std::uint32_t value, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_32_le(value, f, e); });
}
void put_32_le_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_32_le_seek(value, offset, f, e); });
}
void put_32_be(std::uint32_t value, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_32_be(value, f, e); });
}
void put_32_be_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_32_be_seek(value, offset, f, e); });
}
void put_16_le(std::uint32_t value, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_16_le(value, f, e); });
}
void put_16_le_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_16_le_seek(value, offset, f, e); });
}
void put_16_be(std::uint32_t value, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_16_be(value, f, e); });
}
void put_16_be_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_16_be_seek(value, offset, f, e); });
}
void put_byte(std::uint32_t value, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_byte(value, f, e); });
}
void put_byte_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::put_byte_seek(value, offset, f, e); });
}

void get_bytes(std::FILE* stream, void* buffer, std::size_t length) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::get_bytes(f, buffer, length, e); });
}
void get_bytes_seek(file_offset offset, std::FILE* stream, void* buffer, std::size_t length) {
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::get_bytes_seek(offset, f, buffer, length, e); });
}
std::uint64_t get_64_be(std::FILE* stream) {
    return read_value<std::uint64_t>(stream, [](file_stream& f, std::uint64_t& v, lzh8_error& e) { return lzh8::get_64_be(f, v, e); });
}
std::uint64_t get_64_be_seek(file_offset offset, std::FILE* stream) {
    return read_value<std::uint64_t>(
        stream, [&](file_stream& f, std::uint64_t& v, lzh8_error& e) { return lzh8::get_64_be_seek(offset, f, v, e); });
}
std::uint32_t get_32_le(std::FILE* stream) {
    return read_value<std::uint32_t>(stream, [](file_stream& f, std::uint32_t& v, lzh8_error& e) { return lzh8::get_32_le(f, v, e); });
}
std::uint32_t get_32_le_seek(file_offset offset, std::FILE* stream) {
    return read_value<std::uint32_t>(
        stream, [&](file_stream& f, std::uint32_t& v, lzh8_error& e) { return lzh8::get_32_le_seek(offset, f, v, e); });
}
std::uint32_t get_32_be(std::FILE* stream) {
    return read_value<std::uint32_t>(stream, [](file_stream& f, std::uint32_t& v, lzh8_error& e) { return lzh8::get_32_be(f, v, e); });
}
std::uint32_t get_32_be_seek(file_offset offset, std::FILE* stream) {
    return read_value<std::uint32_t>(
        stream, [&](file_stream& f, std::uint32_t& v, lzh8_error& e) { return lzh8::get_32_be_seek(offset, f, v, e); });
}
std::uint16_t get_16_le(std::FILE* stream) {
    return read_value<std::uint16_t>(stream, [](file_stream& f, std::uint16_t& v, lzh8_error& e) { return lzh8::get_16_le(f, v, e); });
}
std::uint16_t get_16_le_seek(file_offset offset, std::FILE* stream) {
    return read_value<std::uint16_t>(
        stream, [&](file_stream& f, std::uint16_t& v, lzh8_error& e) { return lzh8::get_16_le_seek(offset, f, v, e); });
}
std::uint16_t get_16_be(std::FILE* stream) {
    return read_value<std::uint16_t>(stream, [](file_stream& f, std::uint16_t& v, lzh8_error& e) { return lzh8::get_16_be(f, v, e); });
}
std::uint16_t get_16_be_seek(file_offset offset, std::FILE* stream) {
    return read_value<std::uint16_t>(
        stream, [&](file_stream& f, std::uint16_t& v, lzh8_error& e) { return lzh8::get_16_be_seek(offset, f, v, e); });
}
std::uint8_t get_byte(std::FILE* stream) {
    return read_value<std::uint8_t>(stream, [](file_stream& f, std::uint8_t& v, lzh8_error& e) { return lzh8::get_byte(f, v, e); });
}
std::uint8_t get_byte_seek(file_offset offset, std::FILE* stream) {
    return read_value<std::uint8_t>(
        stream, [&](file_stream& f, std::uint8_t& v, lzh8_error& e) { return lzh8::get_byte_seek(offset, f, v, e); });
}

// Reaching the end of the file is no failure here: the count comes back through `got`, apart from
// the success flag, so checked ends the process only for a real error.
std::size_t get_bytes_upto_seek(file_offset offset, std::FILE* stream, void* buffer, std::size_t length) {
    std::size_t got = 0;
    checked(stream, [&](file_stream& f, lzh8_error& e) { return lzh8::get_bytes_upto_seek(offset, f, buffer, length, got, e); });
    return got;
}

// Only `source` is positioned, once; after that both streams simply advance. A length of 5000 goes
// in chunks of 2048, 2048 and 904 bytes, and a length of 0 still positions `source` but copies
// nothing. A source that ends early is fatal, with the chunks before it already handed to
// `destination`.
void dump(std::FILE* source, std::FILE* destination, file_offset offset, std::uint32_t length) {
    constexpr std::uint32_t chunk_size = 2048;
    std::uint8_t buffer[chunk_size];
    if (stream_seek(source, offset, SEEK_SET) != 0) report_call_failure("fseek");
    while (length != 0) {
        const std::uint32_t chunk = length < chunk_size ? length : chunk_size;
        if (std::fread(buffer, 1, chunk, source) != chunk) report_stream_failure("fread", source);
        if (std::fwrite(buffer, 1, chunk, destination) != chunk) report_stream_failure("fwrite", destination);
        length -= chunk;
    }
}

// Rounds up by integer division: offset 10 with blocks of 4 gives 13 / 4 * 4 = 12, so zeros go to
// 10 and 11. An offset of 12 stays 12, and then the stream is neither written nor moved.
file_offset pad_to_multiple(file_offset offset, file_offset block_size, std::FILE* stream) {
    const file_offset end = (offset + block_size - 1) / block_size * block_size;
    for (file_offset at = offset; at < end; ++at) put_byte_seek(0, at, stream);
    return end;
}

namespace {

// `have` plus the bytes left in `stream`, counted up to `most`.
std::size_t count_to_end(std::FILE* stream, std::size_t have, std::size_t most) {
    std::uint8_t scratch[4096];
    // The bytes are dropped, so counting needs no heap, which has just run out when this is
    // called. A whole scratch is added at a time, so the result can pass `most` by up to 4095; the
    // caller only compares it with its limit.
    while (have < most) {
        const std::size_t got = std::fread(scratch, 1, sizeof scratch, stream);
        have += got;
        // A read error gives a short count too and stops the counting like the end of the stream.
        if (got < sizeof scratch) break;
    }
    return have;
}

}  // namespace

bool get_bytes_to_end(std::FILE* stream, std::size_t limit, std::uint8_t*& buffer, std::size_t& length) {
    // One byte more than the limit tells an input of exactly `limit` bytes
    // from a longer one, and bounds the memory of an endless input.
    const std::size_t most = limit < SIZE_MAX ? limit + 1 : limit;
    // With a limit of 10, `most` is 11: an input of 10 bytes leaves size 10 and is accepted, a
    // longer one stops at 11 and is refused. For a limit of SIZE_MAX the addition would wrap to 0,
    // hence the test above.
    read_buffer held;
    if (!read_into(stream, held, most, most)) {
        // Saved first, because the calls below may change errno before the report reads it.
        const int saved = errno;
        if (saved != ENOMEM) {
            std::free(held.data);
            errno = saved;
            report_stream_failure("fread", stream);
        }
        // Out of memory: an input that is too large anyway (an endless one,
        // on a 32-bit system) is refused as such.
        const std::size_t have = held.size;
        // Only the count is still needed: the stream goes on from where read_into stopped, so
        // counting starts at the bytes that were held.
        std::free(held.data);
        if (count_to_end(stream, have, most) > limit) return false;
        errno = saved;
        report_call_failure("realloc");
    }
    // An empty input can still have room allocated; it is freed so that the caller gets null with
    // length 0. On refusal `buffer` and `length` are left as they were.
    if (held.size > limit || held.size == 0) {
        std::free(held.data);
        held.data = nullptr;
        if (held.size > limit) return false;
    }
    buffer = held.data;
    length = held.size;
    return true;
}
