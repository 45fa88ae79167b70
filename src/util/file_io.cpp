#include "util/file_io.h"

#include "util/byte_order.h"
#include "util/report.h"

namespace {

// Each public function reports its own failures, so that the report names
// it; these helpers only say whether the transfer was complete.
bool seek_to(std::FILE* stream, file_offset offset) {
    return std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0;
}
bool write_all(std::FILE* stream, const void* data, std::size_t length) {
    return std::fwrite(data, 1, length, stream) == length;
}
bool read_all(std::FILE* stream, void* buffer, std::size_t length) {
    return std::fread(buffer, 1, length, stream) == length;
}

}  // namespace

void put_bytes(std::FILE* stream, const void* data, std::size_t length) {
    if (!write_all(stream, data, length)) report_stream_failure("fwrite", stream);
}
void put_bytes_seek(file_offset offset, std::FILE* stream, const void* data, std::size_t length) {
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
    const std::uint8_t byte = static_cast<std::uint8_t>(value);
    if (!write_all(stream, &byte, 1)) report_stream_failure("fwrite", stream);
}
void put_byte_seek(std::uint32_t value, file_offset offset, std::FILE* stream) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    put_byte(value, stream);
}

void get_bytes(std::FILE* stream, void* buffer, std::size_t length) {
    if (!read_all(stream, buffer, length)) report_stream_failure("fread", stream);
}
void get_bytes_seek(file_offset offset, std::FILE* stream, void* buffer, std::size_t length) {
    if (!seek_to(stream, offset)) report_call_failure("fseek");
    get_bytes(stream, buffer, length);
}
std::uint64_t get_64_be(std::FILE* stream) {
    std::uint8_t bytes[8];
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
    if (got < length && std::ferror(stream)) report_stream_failure("fread", stream);
    return got;
}

void dump(std::FILE* source, std::FILE* destination, file_offset offset, std::uint32_t length) {
    constexpr std::uint32_t chunk_size = 2048;
    std::uint8_t buffer[chunk_size];
    if (!seek_to(source, offset)) report_call_failure("fseek");
    while (length != 0) {
        const std::uint32_t chunk = length < chunk_size ? length : chunk_size;
        if (!read_all(source, buffer, chunk)) report_stream_failure("fread", source);
        if (!write_all(destination, buffer, chunk)) report_stream_failure("fwrite", destination);
        length -= chunk;
    }
}

file_offset pad_to_multiple(file_offset offset, file_offset block_size, std::FILE* stream) {
    const file_offset end = (offset + block_size - 1) / block_size * block_size;
    for (file_offset at = offset; at < end; ++at) put_byte_seek(0, at, stream);
    return end;
}
