/*
 * Turns hand-chosen codes, entries and tokens into the bytes of a stream. A code table is made
 * first, holding both the entries as stored and the codes as "0"/"1" text; the entries then become
 * a section through `section_of`, while the codes drive the token writer. Sections and tokens both
 * go through `bit_appender`, so they share one bit order, most significant bit first. The token
 * writer also replays its copies on the bytes decoded so far, which gives a test the expected
 * output beside the stream. Input that a field or code cannot express throws instead of being cut
 * short.
 */
#include "stream_builder.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <utility>

namespace test_support {

// Bits of `value` above `width` are ignored, and width 0 appends nothing. A new zero byte is
// opened when the count reaches a byte boundary, so only one bits need setting: put(5, 3) gives
// 0xA0, and put(1, 2) after it makes that byte 0xA8.
void bit_appender::put(std::uint64_t value, int width) {
    if (width < 0 || width > 64) throw std::logic_error("bit width out of range");
    for (int i = width - 1; i >= 0; --i) {
        if (bit_count_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (bit_count_ % 8)));
        ++bit_count_;
    }
}

void bit_appender::put_code(std::string_view code) {
    for (const char bit : code) {
        if (bit != '0' && bit != '1') throw std::logic_error("code holds a character other than 0 and 1");
        put(bit == '1' ? 1 : 0, 1);
    }
}

// Pads a copy, so appending can go on afterwards from the exact bit position. With no bits the
// result is empty whatever the multiple, and a multiple of 0 or 1 adds no padding.
bytes bit_appender::to_bytes(std::size_t multiple) const {
    bytes out = bytes_;
    while (multiple > 1 && out.size() % multiple != 0) out.push_back(0);
    return out;
}

bytes short_header(std::uint32_t decoded_size) {
    // Zero is refused because three zero size bytes are what the long header carries ahead of its
    // 32-bit size. The size is little-endian: 0x012345 gives 40 45 23 01.
    if (decoded_size == 0 || decoded_size > 0xFFFFFF) throw std::logic_error("size does not fit the short header");
    return {0x40, static_cast<std::uint8_t>(decoded_size), static_cast<std::uint8_t>(decoded_size >> 8),
            static_cast<std::uint8_t>(decoded_size >> 16)};
}

bytes long_header(std::uint32_t decoded_size) {
    return {0x40,
            0,
            0,
            0,
            static_cast<std::uint8_t>(decoded_size),
            static_cast<std::uint8_t>(decoded_size >> 8),
            static_cast<std::uint8_t>(decoded_size >> 16),
            static_cast<std::uint8_t>(decoded_size >> 24)};
}

bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

namespace {

// Lays out one table section: a little-endian length field of
// `field_bytes`, then the entries, then zero bits up to the section's end.
template <typename Entry>
bytes section_of(const std::vector<Entry>& entries, std::size_t words, int field_bytes, int entry_bits) {
    // Three 9-bit entries behind a 2-byte length field take 16 + 27 = 43 bits, hence two words and
    // a stated length of 1.
    const std::size_t used_bits = 8 * static_cast<std::size_t>(field_bytes) + entries.size() * static_cast<std::size_t>(entry_bits);
    const std::size_t fewest = (used_bits + 31) / 32;
    if (words == 0) words = fewest;
    if (words < fewest) throw std::logic_error("entries do not fit the section");
    // Cannot wrap: the length field alone makes `fewest` at least 1.
    const std::size_t field = words - 1;
    if (field >> (8 * field_bytes) != 0) throw std::logic_error("section longer than its length field can state");
    bit_appender bits;
    for (int i = 0; i < field_bytes; ++i) bits.put((field >> (8 * i)) & 0xFF, 8);
    for (const Entry entry : entries) {
        if (entry >> entry_bits != 0) throw std::logic_error("entry wider than its field");
        bits.put(entry, entry_bits);
    }
    // The padded bits take exactly `fewest` words, so the resize can only add zeros, never drop
    // entries.
    bytes out = bits.to_bytes(4);
    out.resize(words * 4, 0);
    return out;
}

}  // namespace

bytes length_table_section(const std::vector<std::uint16_t>& entries, std::size_t words) {
    return section_of(entries, words, length_shape.field_bytes, length_shape.entry_bits);
}

bytes displen_table_section(const std::vector<std::uint8_t>& entries, std::size_t words) {
    return section_of(entries, words, displen_shape.field_bytes, displen_shape.entry_bits);
}

namespace {

// Children are indices into the trie's vector, -1 for none. Indices stay valid when the vector
// reallocates while growing, which pointers would not.
struct trie_node {
    int child[2] = {-1, -1};
    bool leaf = false;
    std::uint32_t symbol = 0;
};

}  // namespace

code_table code_from_lengths(const std::vector<std::pair<std::uint32_t, int>>& lengths, const table_shape& shape) {
    if (lengths.size() < 2) throw std::invalid_argument("a code tree needs two symbols");
    std::vector<std::pair<std::uint32_t, int>> order = lengths;
    // Ascending lengths keep the shift below from going negative.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    code_table table;
    std::uint64_t code = 0;
    int previous = order.front().second;
    std::vector<trie_node> trie(1);
    for (const auto& [symbol, length] : order) {
        if (length < 1 || length > 40) throw std::invalid_argument("code length out of range");
        // Canonical step: the next free code is widened to the new length. Lengths 1, 2, 2 give 0,
        // 10, 11.
        code <<= (length - previous);
        previous = length;
        // A code that needs more than `length` bits means the shorter codes used up the space:
        // with lengths 1, 1, 1 the third code would be 2, which one bit cannot hold.
        if (code >> length != 0) throw std::invalid_argument("code lengths overfill the code space");
        std::string text;
        int node = 0;
        for (int i = length - 1; i >= 0; --i) {
            const int bit = static_cast<int>((code >> i) & 1);
            text.push_back(bit != 0 ? '1' : '0');
            if (trie[static_cast<std::size_t>(node)].child[bit] < 0) {
                trie[static_cast<std::size_t>(node)].child[bit] = static_cast<int>(trie.size());
                trie.emplace_back();
            }
            node = trie[static_cast<std::size_t>(node)].child[bit];
        }
        trie[static_cast<std::size_t>(node)].leaf = true;
        trie[static_cast<std::size_t>(node)].symbol = symbol;
        if (!table.codes.emplace(symbol, text).second) throw std::invalid_argument("symbol given twice");
        ++code;
    }
    // A full code ends at exactly 2^longest, as 1, 2, 2 ends at 4; lengths 1, 2 end at 3 and are
    // refused. Fullness also gives both children to every inner node, so the walk below never
    // indexes with -1.
    if (code != std::uint64_t{1} << previous) throw std::invalid_argument("code lengths leave the code space open");

    // Breadth first: the n-th inner node met gets pair n + 1 for its children.
    table.entries.assign(2, 0);
    // Holds an inner node and the table index reserved for its entry; the root's is 1.
    std::deque<std::pair<int, std::uint32_t>> queue{{0, 1}};
    std::uint32_t next_pair = 1;
    while (!queue.empty()) {
        const auto [node, index] = queue.front();
        queue.pop_front();
        const std::uint32_t pair = next_pair++;
        // The inverse of finding the children at pair index / 2 + offset + 1. A child pair is
        // numbered after the pair its parent sits in, so this cannot wrap. The offset grows with
        // the inner nodes still queued, which is why a bushy tree can exceed the mask.
        const std::uint32_t offset = pair - index / 2 - 1;
        if (offset > shape.offset_mask) throw std::invalid_argument("pair offset does not fit");
        table.entries.resize(2 * pair + 2, 0);
        std::uint32_t entry = offset;
        for (int bit = 0; bit < 2; ++bit) {
            const trie_node& child = trie[static_cast<std::size_t>(trie[static_cast<std::size_t>(node)].child[bit])];
            const std::uint32_t at = 2 * pair + static_cast<std::uint32_t>(bit);
            if (child.leaf) {
                // Both flags lie above the offset mask in the two shapes. For lengths 1, 2, 2 of
                // symbols a, b, c in the length shape, entries from index 1 on are 0x100, a,
                // 0x180, b, c.
                entry |= shape.leaf_bit0 >> bit;
                table.entries[at] = child.symbol;
            } else {
                queue.emplace_back(trie[static_cast<std::size_t>(node)].child[bit], at);
            }
        }
        table.entries[index] = entry;
    }
    return table;
}

code_table chain_code(const std::vector<std::uint32_t>& symbols, const table_shape& shape) {
    // Built directly rather than from lengths, which stop at 40 bits: pair
    // p holds the children of the inner node at depth p - 1, a leaf on the
    // 0 side and the next inner node (at index 2p + 1, so that every pair
    // offset is 0) on the 1 side; the last pair holds two leaves. The same
    // table and codes as code_from_lengths gives for these lengths.
    if (symbols.size() < 2) throw std::invalid_argument("a code tree needs two symbols");
    const std::size_t n = symbols.size();
    code_table table;
    table.entries.assign(2 * n, 0);
    std::string prefix;
    for (std::size_t p = 1; p < n; ++p) {
        // Index 2p - 1 lies in pair p - 1, so the offset to pair p is p - (p - 1) - 1 = 0 and the
        // entry needs only its leaf flags.
        const std::size_t index = p == 1 ? 1 : 2 * (p - 1) + 1;
        std::uint32_t entry = shape.leaf_bit0;
        table.entries[2 * p] = symbols[p - 1];
        if (!table.codes.emplace(symbols[p - 1], prefix + "0").second) throw std::invalid_argument("symbol given twice");
        if (p + 1 == n) {
            entry |= shape.leaf_bit0 >> 1;
            table.entries[2 * p + 1] = symbols[p];
            if (!table.codes.emplace(symbols[p], prefix + "1").second) throw std::invalid_argument("symbol given twice");
        }
        table.entries[index] = entry;
        prefix += '1';
    }
    return table;
}

code_table one_symbol_code(std::uint32_t symbol, const table_shape& shape) {
    code_table table;
    // Offset 0 from the root leads to pair 1, indices 2 and 3, both flagged as leaves.
    table.entries = {0, shape.leaf_bit0 | (shape.leaf_bit0 >> 1), symbol, symbol};
    table.codes[symbol] = "1";
    return table;
}

code_table empty_code() {
    code_table table;
    table.entries = {0};
    return table;
}

bytes table_section(const code_table& table, const table_shape& shape, std::size_t words) {
    // Skips the unused index 0, so `entries` must hold at least one element. For the empty code
    // nothing remains, and the length field alone makes the one zero word.
    const std::vector<std::uint32_t> stored(table.entries.begin() + 1, table.entries.end());
    return section_of(stored, words, shape.field_bytes, shape.entry_bits);
}

int bit_width_of(std::uint32_t value) {
    int width = 0;
    while (value != 0) {
        ++width;
        value >>= 1;
    }
    return width;
}

const std::string& token_bits::code_of(const code_map& codes, std::uint32_t symbol, const char* table) const {
    const auto it = codes.find(symbol);
    if (it == codes.end()) throw std::logic_error(std::string(table) + " table has no code for symbol " + std::to_string(symbol));
    return it->second;
}

token_bits& token_bits::literal(std::uint8_t byte) {
    appender_.put_code(code_of(lengths_, byte, "length"));
    decoded_.push_back(byte);
    return *this;
}

token_bits& token_bits::copy(std::uint32_t length, std::uint32_t distance) {
    if (length < 3 || length > 258) throw std::logic_error("length out of range");
    if (distance < 1 || distance > 65536) throw std::logic_error("distance out of range");
    // The displen is the width of distance - 1; the extra bits are the bits
    // below its leading one.
    const std::uint32_t value = distance - 1;
    const int displen = bit_width_of(value);
    // Distance 6 stores 5, binary 101: displen 3 and extra bits 01. Distances 1 and 2 have
    // displens 0 and 1 and need no extra bits.
    const std::uint64_t below_leading_one = displen >= 2 ? value & ((1u << (displen - 1)) - 1) : 0;
    return raw_copy(256 + length - 3, static_cast<std::uint32_t>(displen), below_leading_one);
}

token_bits& token_bits::raw_copy(std::uint32_t length_symbol, std::uint32_t displen, std::uint64_t extra) {
    appender_.put_code(code_of(lengths_, length_symbol, "length"));
    appender_.put_code(code_of(displens_, displen, "displen"));
    std::uint32_t distance_minus_one = displen == 0 ? 0 : 1;
    if (displen >= 2) {
        appender_.put(extra, static_cast<int>(displen - 1));
        // Only the low 16 bits of distance - 1 are kept.
        distance_minus_one = static_cast<std::uint32_t>(((std::uint64_t{1} << (displen - 1)) | extra) & 0xFFFF);
    }
    const std::size_t distance = std::size_t{distance_minus_one} + 1;
    // Symbols 256 to 511 stand for lengths 3 to 258.
    const std::size_t length = (length_symbol & 0xFF) + 3;
    // One byte at a time, so that a distance below the length repeats.
    if (distance <= decoded_.size())
        for (std::size_t i = 0; i < length; ++i) decoded_.push_back(decoded_[decoded_.size() - distance]);
    return *this;
}

token_bits& token_bits::length_symbol(std::uint32_t symbol) {
    appender_.put_code(code_of(lengths_, symbol, "length"));
    return *this;
}

token_bits& token_bits::displen_symbol(std::uint32_t displen) {
    appender_.put_code(code_of(displens_, displen, "displen"));
    return *this;
}

token_bits& token_bits::bits(std::uint64_t value, int width) {
    appender_.put(value, width);
    return *this;
}

}  // namespace test_support
