/*
 * Gathers output in one block and hands it to the stream when more bytes need room or on a flush.
 * data[0] stands for stream offset start, and position is kept equal to start + length, which lets
 * output_patch turn a stream offset into an index. Even a full block can stay in memory after a
 * store, so the caller has to end with output_flush.
 */
#include "lib/compress/encode/output_sink.h"

#include <cstring>

#include "lib/common/byte_order.h"
#include "lib/common/error.h"
#include "lib/common/file_io.h"

void output_open(output_sink& sink, lzh8::byte_stream& stream, bool positioned) {
    sink.stream = &stream;
    sink.positioned = positioned;
    sink.position = 0;
    sink.start = 0;
    sink.length = 0;
}

bool output_put_32_le(output_sink& sink, std::uint32_t word, lzh8_error& error) {
    // This word bypasses the block, so the bytes collected earlier have to reach the stream first
    // to keep the order.
    if (!output_flush(sink, error)) return false;
    const bool done = sink.positioned ? lzh8::put_32_le_seek(word, sink.position, *sink.stream, error)
                                      : lzh8::put_32_le(word, *sink.stream, error);
    if (!done) return false;
    sink.position += 4;
    sink.start = sink.position;
    return true;
}

bool output_patch(output_sink& sink, lzh8::file_offset offset, const std::uint8_t* bytes, std::size_t count,
                  lzh8_error& error) {
    const lzh8::file_offset end = sink.start + static_cast<lzh8::file_offset>(sink.length);
    // With start 100 and length 8, two bytes at 106 fit but two at 107 do not; bytes already
    // flushed are out of reach.
    if (offset < sink.start || offset + static_cast<lzh8::file_offset>(count) > end)
        return lzh8::fail_check(error, LZH8_E_INTERNAL, "patch outside the collected block");
    std::memcpy(sink.data + (offset - sink.start), bytes, count);
    return true;
}

bool output_flush(output_sink& sink, lzh8_error& error) {
    if (sink.length == 0) return true;
    const bool done = sink.positioned ? lzh8::put_bytes_seek(sink.start, *sink.stream, sink.data, sink.length, error)
                                      : lzh8::put_bytes(*sink.stream, sink.data, sink.length, error);
    if (!done) return false;
    // Reached only after a successful write; a failed one leaves start and length as they were.
    sink.start += static_cast<lzh8::file_offset>(sink.length);
    sink.length = 0;
    return true;
}

bool output_store_words(output_sink& sink, const std::uint8_t* bytes, std::size_t count, lzh8_error& error) {
    while (count > 0) {
        // A full block leaves when the next word comes, as word by word.
        if (sink.length == OUTPUT_BLOCK_BYTES && !output_flush(sink, error)) return false;
        if (sink.length == 0) sink.start = sink.position;
        const std::size_t room = OUTPUT_BLOCK_BYTES - sink.length;
        // Bytes beyond the room wait for the next pass, which flushes the filled block first.
        const std::size_t take = count < room ? count : room;
        std::memcpy(sink.data + sink.length, bytes, take);
        sink.length += take;
        sink.position += static_cast<lzh8::file_offset>(take);
        bytes += take;
        count -= take;
    }
    return true;
}
