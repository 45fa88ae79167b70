// The parse's packed tokens as lzss_token records, the form the plain model
// gives them in, and packed tokens made from records.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "lib/compress/token_stream.h"

namespace test_support {

inline std::vector<lzss_token> token_records(const token_stream& stream) {
    struct collect {
        std::vector<lzss_token> records;
        bool literal(std::uint8_t byte) {
            records.push_back({0, byte, 0});
            return true;
        }
        bool reference(std::uint8_t length_minus_3, std::uint16_t distance_minus_1) {
            records.push_back({1, length_minus_3, distance_minus_1});
            return true;
        }
    } visit;
    token_stream_visit(stream, visit);
    return visit.records;
}

inline void append_records(token_stream& stream, const std::vector<lzss_token>& records) {
    for (const lzss_token& r : records)
        if (!token_append(stream, r)) throw std::runtime_error("token stream cannot grow");
}

// Runs `parse` on a fresh stream and hands its tokens out as the model does:
// an array from malloc (left null when the stream took no memory, as for an
// empty input) and the count. Returns what `parse` returned.
template <typename Parse>
bool parse_into_records(Parse&& parse, lzss_token*& tokens, std::int32_t& count) {
    token_stream stream;
    const bool parsed = parse(stream);
    const std::vector<lzss_token> records = token_records(stream);
    count = stream.count;
    if (stream.bytes != nullptr) {
        tokens = static_cast<lzss_token*>(std::malloc((records.size() + 1) * sizeof(lzss_token)));
        if (tokens == nullptr) throw std::bad_alloc();
        for (std::size_t i = 0; i < records.size(); ++i) tokens[i] = records[i];
    }
    return parsed;
}

}  // namespace test_support
