/*
 * Builds code tables for the decoder's tests, loads them from table sections or raw entries, and
 * runs the token decoding into a guarded buffer. The code lengths in each list fill the code space
 * exactly, so a change to one group has to be balanced in another. Entries and their counts must
 * be in loaded_tables before code_tables_build runs on them. decode_careful and decode_fast share
 * one driver, so their results can be compared field by field.
 */
#include "decode_test_helpers.h"

#include <algorithm>
#include <stdexcept>

namespace decode_test {

namespace {

// Bytes behind the output's end that no decoding may touch.
constexpr std::size_t GUARD_BYTES = 64;
constexpr std::uint8_t GUARD = 0xA5;

}  // namespace

// Both ends are included: 0 to 15 adds 16 symbols. With first above last nothing is added, which
// guess_lengths relies on at 224.
void add_lengths(lengths_list& list, std::uint32_t first, std::uint32_t last, int length) {
    for (std::uint32_t s = first; s <= last; ++s) list.emplace_back(s, length);
}

std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> r;
    for (std::uint32_t s = first; s <= last; ++s) r.push_back(s);
    return r;
}

namespace {

// Literals and back-references given out in order, `literals` and
// `copies` of each width; 'a'..'d' are kept for the shortest codes.
struct symbol_groups {
    std::uint32_t next_literal = 0;
    std::uint32_t next_copy = 256;
    lengths_list list;
    // Literals go out in rising order with 'a' to 'd' passed over, because the callers list those
    // four themselves and a symbol must not get two codes. In skewed_list the 13-bit group starts
    // at 62, so its 64 literals are 62 to 96 and 101 to 129.
    void add(std::uint32_t literals, std::uint32_t copies, int bits) {
        for (std::uint32_t k = 0; k < literals; ++k) {
            while (next_literal >= 'a' && next_literal <= 'd') ++next_literal;
            list.emplace_back(next_literal++, bits);
        }
        for (std::uint32_t k = 0; k < copies; ++k) list.emplace_back(next_copy++, bits);
    }
};

}  // namespace

lengths_list spread_list() {
    // 1/2 + 1/4 + 1/16 + 1/8 + 1/16 of the code space. Laid out breadth
    // first, no level is wider than the pair offsets reach.
    lengths_list l;
    add_lengths(l, 0, 15, 6);
    add_lengths(l, 256, 271, 6);
    add_lengths(l, 16, 47, 8);
    add_lengths(l, 272, 303, 8);
    add_lengths(l, 48, 63, 9);
    add_lengths(l, 304, 319, 9);
    add_lengths(l, 64, 127, 10);
    add_lengths(l, 320, 383, 10);
    add_lengths(l, 128, 255, 12);
    add_lengths(l, 384, 511, 12);
    return l;
}

test_support::code_table spread_lengths() {
    return test_support::code_from_lengths(spread_list(), test_support::length_shape);
}

lengths_list skewed_list() {
    // 1/2 + 1/4 + 1/8 + 36/512 + 1/32 + 1/64 + 1/128.
    symbol_groups g;
    add_lengths(g.list, 'a', 'd', 3);
    g.add(4, 4, 5);
    g.add(8, 8, 7);
    g.add(18, 18, 9);
    g.add(32, 32, 11);
    g.add(64, 64, 13);
    g.add(126, 130, 15);
    return g.list;
}

test_support::code_table skewed_lengths() {
    return test_support::code_from_lengths(skewed_list(), test_support::length_shape);
}

test_support::code_table filling_lengths() {
    // 1/2 + 1/4 + 20/256 + 36/512 + 1/32 + 1/32 + 1/64 + 1/64 + 1/128.
    symbol_groups g;
    add_lengths(g.list, 'a', 'd', 4);
    g.add(4, 0, 4);
    g.add(32, 0, 7);
    g.add(10, 10, 8);
    g.add(18, 18, 9);
    g.add(16, 16, 10);
    g.add(32, 32, 11);
    g.add(32, 32, 12);
    g.add(54, 74, 13);
    g.add(54, 74, 14);
    return test_support::code_from_lengths(g.list, test_support::length_shape);
}

// literals_of_8 must lie between 1 and 224. At 200 the 8-bit codes are literals 0 to 199 and
// symbols 256 to 279, the 11-bit ones literals 200 to 223 and symbols 280 to 511; 224/256 +
// 256/2048 fills the space. Literals 224 to 255 get no code at any setting, so token streams must
// avoid them.
lengths_list guess_lengths(std::uint32_t literals_of_8) {
    lengths_list l;
    add_lengths(l, 0, literals_of_8 - 1, 8);
    std::uint32_t next_match = 256;
    for (std::uint32_t k = literals_of_8; k < 224; ++k) l.emplace_back(next_match++, 8);
    add_lengths(l, literals_of_8, 223, 11);
    add_lengths(l, next_match, 511, 11);
    return l;
}

test_support::code_table balanced_displens() {
    lengths_list l;
    // 15/16 + 2/32 fills the code space.
    add_lengths(l, 0, 14, 4);
    add_lengths(l, 15, 16, 5);
    return test_support::code_from_lengths(l, test_support::displen_shape);
}

test_support::code_table chain_displens() { return test_support::chain_code(range(0, 16), test_support::displen_shape); }

std::vector<std::uint16_t> entries_of_section(const bytes& section, const lzh8_table_format& format) {
    const std::uint32_t taken = entries_in_section(section.size(), format);
    // One element more than the entries, which count from 1; the callers get the count back as
    // size() - 1.
    std::vector<std::uint16_t> entries(static_cast<std::size_t>(taken) + 1, 0);
    const auto field = static_cast<std::size_t>(format.field_bytes);
    bytes packed(section.begin() + static_cast<std::ptrdiff_t>(field), section.end());
    // Zeros make up for a section shorter than entry_bytes asks for, so that unpack_entries has
    // that many bytes to read. The max keeps a longer section from being cut.
    packed.resize(std::max(packed.size(), entry_bytes(taken, format)), 0);
    unpack_entries(packed.data(), entries.data(), taken, format);
    return entries;
}

std::unique_ptr<loaded_tables> load_sections(const bytes& length_section, const bytes& displen_section,
                                             bool token_lookup_pays) {
    auto loaded = std::make_unique<loaded_tables>();
    const std::vector<std::uint16_t> lengths = entries_of_section(length_section, LZH8_LENGTH_TABLE);
    const std::vector<std::uint16_t> displens = entries_of_section(displen_section, LZH8_DISPLEN_TABLE);
    std::copy(lengths.begin(), lengths.end(), loaded->tables->lengths);
    std::copy(displens.begin(), displens.end(), loaded->tables->displens);
    loaded->length_taken = static_cast<std::uint32_t>(lengths.size() - 1);
    loaded->displen_taken = static_cast<std::uint32_t>(displens.size() - 1);
    loaded->fast =
        code_tables_build(*loaded->tables, loaded->length_taken, loaded->displen_taken, token_lookup_pays);
    return loaded;
}

std::unique_ptr<loaded_tables> load_tables(const test_support::code_table& lengths,
                                           const test_support::code_table& displens, bool token_lookup_pays) {
    return load_sections(test_support::table_section(lengths, test_support::length_shape),
                         test_support::table_section(displens, test_support::displen_shape), token_lookup_pays);
}

std::unique_ptr<loaded_tables> load_entries(const std::vector<std::uint32_t>& lengths, std::uint32_t length_taken,
                                            const std::vector<std::uint32_t>& displens, std::uint32_t displen_taken) {
    auto loaded = std::make_unique<loaded_tables>();
    // Bounded by max_entries so that a longer list cannot overrun the table. Entries beyond the
    // taken count are stored too; only the count puts them out of reach.
    for (std::size_t i = 1; i < lengths.size() && i <= static_cast<std::size_t>(LZH8_LENGTH_TABLE.max_entries); ++i)
        loaded->tables->lengths[i] = static_cast<std::uint16_t>(lengths[i]);
    for (std::size_t i = 1; i < displens.size() && i <= static_cast<std::size_t>(LZH8_DISPLEN_TABLE.max_entries); ++i)
        loaded->tables->displens[i] = static_cast<std::uint16_t>(displens[i]);
    loaded->length_taken = length_taken;
    loaded->displen_taken = displen_taken;
    loaded->fast = code_tables_build(*loaded->tables, length_taken, displen_taken, true);
    return loaded;
}

// Relies on the members' declaration order: data takes the contents first, then the stream is
// opened on data's storage. The cursor comes last, as it needs both the stream and the block.
memory_bits::memory_bits(bytes contents, lzh8::file_offset start)
    : data(std::move(contents)),
      stream(lzh8::memory_stream::for_reading(data.data(), data.size())),
      block(BIT_INPUT_BLOCK_BYTES) {
    cursor = bit_input_open(in, stream, start, block.data());
}

namespace {

// Runs until the output is full or a step ends with anything but done. A size of 0 runs neither
// decoder and reports done. Up to FAST_OUTPUT_MARGIN bytes, fast_end is out itself, since end
// minus the margin could point before the buffer.
decode_run decode(const loaded_tables& tables, const bytes& tokens, std::size_t size, bool fast) {
    memory_bits bits(tokens);
    decode_run run;
    bytes buffer(size + GUARD_BYTES, GUARD);
    std::uint8_t* const out = buffer.data();
    std::uint8_t* const end = out + size;
    std::uint8_t* dst = out;
    const careful_step careful{*tables.tables, bits.in, out, end};
    // The fast loop's stop as the decoder sets it: FAST_OUTPUT_MARGIN before the end.
    std::uint8_t* const fast_end =
        size > static_cast<std::size_t>(FAST_OUTPUT_MARGIN) ? end - FAST_OUTPUT_MARGIN : out;
    while (dst < end) {
        if (fast) {
            std::uint8_t* const before = dst;
            fast_decode_from(bits.cursor, dst, fast_end, out, tables.fast);
            run.by_fast += static_cast<std::size_t>(dst - before);
            if (dst >= end) break;
        }
        // The step also gets past whatever stopped the fast loop, which would otherwise be called
        // again at the same place. Only the step sets run.end, so a malformed token is reported
        // from here.
        run.end = careful.step(bits.cursor, dst);
        if (run.end != token_end::done) break;
    }
    run.produced = static_cast<std::size_t>(dst - out);
    run.bits_taken = bits.bits_taken();
    run.missing = bit_missing_offset(bits.in);
    // Has to come before the resize, which drops the guard bytes. For a size of 600 the buffer has
    // 664 bytes, and 600 to 663 are checked.
    run.guard_intact = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(),
                                   [](std::uint8_t b) { return b == GUARD; });
    buffer.resize(size);
    run.out = std::move(buffer);
    return run;
}

}  // namespace

decode_run decode_careful(const loaded_tables& tables, const bytes& tokens, std::size_t size) {
    return decode(tables, tokens, size, false);
}

decode_run decode_fast(const loaded_tables& tables, const bytes& tokens, std::size_t size) {
    return decode(tables, tokens, size, true);
}

// Tests compare these strings so that a failed check prints a name; the failure_case rows spell
// them out and must change with them.
std::string name_of(token_end end) {
    switch (end) {
    case token_end::done: return "done";
    case token_end::input_failed: return "input_failed";
    case token_end::input_short: return "input_short";
    case token_end::corrupt_length_walk: return "corrupt_length_walk";
    case token_end::corrupt_displen_walk: return "corrupt_displen_walk";
    case token_end::distance_before_start: return "distance_before_start";
    }
    return "unknown";
}

}  // namespace decode_test
