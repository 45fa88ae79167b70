/*
 * Turns a code tree into a flat table by giving each inner node one pair of adjacent entries for
 * its children, appended in the order the nodes are placed. LZH8_Huff_flatten_tree owns the slot
 * array, lay_out picks the waiting slot to go next, and LZH8_Huff_flatten_single_node places it.
 * They share `count`, the next free index, and `pending`, the number of unresolved slots; the
 * layout is done when `pending` reaches 0.
 */
#include "lib/compress/encode/table_layout.h"

#include <cstdlib>

#include <cerrno>

#include "lib/common/assert.h"
#include "lib/common/error.h"

// `pending` changes by the number of inner children minus one, so 0 is a success and callers test
// for below 0. The reach check fails only after the children are appended, so the layout has to be
// abandoned then.
std::int32_t LZH8_Huff_flatten_single_node(const huff_node* nodes, flat_slot* slots,
                                           std::uint16_t* table, std::int32_t offset_bits,
                                           std::uint32_t index, std::uint32_t& count,
                                           std::int32_t& pending, lzh8_error& error) {
    if (slots[index].resolved) return lzh8::fail_check(error, LZH8_E_INTERNAL, "trying to re-locate"), -1;
    if (count % 2 != 0) return lzh8::fail_check(error, LZH8_E_INTERNAL, "uneven table index"), -1;
    const huff_node& parent = nodes[slots[index].node];
    const std::uint32_t pair = count;
    std::uint32_t leaf_flags[2] = {0, 0};
    const std::int32_t children[2] = {parent.left, parent.right};
    for (std::uint32_t bit = 0; bit < 2; ++bit) {
        const huff_node& child = nodes[children[bit]];
        if (child.left == -1) {
            table[count] = child.symbol;
            slots[count].resolved = 1;
            leaf_flags[bit] = 1;
        } else {
            // Holds the place until this slot is itself passed as `index`.
            table[count] = 0;
            slots[count].node = children[bit];
            slots[count].resolved = 0;
            ++pending;
        }
        ++count;
    }
    // The distance in pairs, less one because children never share their parent's pair. With
    // `index` below the even `pair` the subtraction cannot wrap; the root's slot 1 with pair 2
    // gives 1 - 0 - 1 = 0.
    const std::uint32_t offset = pair / 2 - index / 2 - 1;
    if (offset >= (1u << offset_bits)) return lzh8::fail_check(error, LZH8_E_UNCODABLE, "offset too large"), -1;
    // The bit-0 child's leaf flag is the higher one: with offset_bits 3, offset 2 and only that
    // child a leaf, the entry is 2 | 1 << 4 = 18.
    table[index] = static_cast<std::uint16_t>(offset | (leaf_flags[0] << (offset_bits + 1)) |
                                              (leaf_flags[1] << offset_bits));
    slots[index].resolved = 1;
    --pending;
    return pending;
}

bool LZH8_Huff_could_satisfy_outstanding_nodes(const flat_slot* slots, std::uint32_t count,
                                               std::int32_t first, std::int32_t offset_bits, bool& satisfied,
                                               lzh8_error& error) {
    if (count % 2 != 0) return lzh8::fail_check(error, LZH8_E_INTERNAL, "odd table index");
    const std::int64_t limit = std::int64_t{1} << offset_bits;
    std::int64_t pairs = first;
    satisfied = true;
    for (std::uint32_t j = 0; j < count; ++j) {
        if (slots[j].resolved) continue;
        // With count 4, slots 2 and 3 waiting, first 7 and limit 8, slot 2 needs 2 + 7 - 1 = 8 and
        // fits, but slot 3 needs 2 + 8 - 1 = 9 and does not. The slot about to be placed still
        // counts as waiting here.
        if (static_cast<std::int64_t>(count / 2) + pairs - static_cast<std::int64_t>(j / 2) > limit) {
            satisfied = false;
            return true;
        }
        ++pairs;
    }
    return true;
}

namespace {

// The layout itself, on a slot array that the caller owns and releases.
std::int32_t lay_out(const huff_node* nodes, flat_slot* slots, std::uint16_t* table, std::int32_t root,
                     std::int32_t offset_bits, lzh8_error& error) {
    const std::int32_t limit = 1 << offset_bits;

    slots[0].resolved = 1;  // placeholder; entry 0 is never stored
    slots[1].node = root;
    slots[1].resolved = 0;
    std::uint32_t count = 2;
    std::int32_t pending = 1;

    while (pending > 0) {
        const std::uint32_t start = count;
        const std::int32_t waiting = pending;

        // Prefer laying a whole waiting subtree out at once, the most
        // recently created waiting slot first.
        std::int64_t candidate = -1;
        for (std::int64_t s = static_cast<std::int64_t>(start) - 1; s >= 0; --s) {
            if (slots[s].resolved) continue;
            const std::int32_t pairs = nodes[slots[s].node].inner_count;
            // A shortcut: the last waiting slot lies at least one pair before `start`, so the full
            // check below would refuse such a subtree too.
            if (pairs + waiting > limit) continue;
            bool satisfied = false;
            if (!LZH8_Huff_could_satisfy_outstanding_nodes(slots, start, pairs, offset_bits, satisfied, error))
                return -1;
            if (satisfied) {
                candidate = s;
                break;
            }
        }

        if (candidate >= 0) {
            if (LZH8_Huff_flatten_single_node(nodes, slots, table, offset_bits, static_cast<std::uint32_t>(candidate),
                                              count, pending, error) < 0)
                return -1;
            // Breadth-first through the pairs just appended; count grows as
            // each placement appends its children.
            for (std::uint32_t s = start; s < count; ++s)
                if (!slots[s].resolved &&
                    LZH8_Huff_flatten_single_node(nodes, slots, table, offset_bits, s, count, pending, error) < 0)
                    return -1;
            continue;
        }

        // Too large to lay out whole: place one node of the leftmost waiting
        // pair, the one with the larger subtree (the even slot on a tie).
        for (std::uint32_t j = 0; j < start; j += 2) {
            const bool even_waits = !slots[j].resolved;
            const bool odd_waits = !slots[j + 1].resolved;
            if (!even_waits && !odd_waits) continue;
            std::uint32_t chosen = even_waits ? j : j + 1;
            if (even_waits && odd_waits &&
                nodes[slots[j + 1].node].inner_count > nodes[slots[j].node].inner_count)
                chosen = j + 1;
            if (LZH8_Huff_flatten_single_node(nodes, slots, table, offset_bits, chosen, count, pending, error) < 0)
                return -1;
            break;
        }
        // While a slot waits, one of the slots before `start` does: every
        // round places a pair.
        LZH8_ASSERT(count > start);
    }
    LZH8_ASSERT(pending == 0 && count % 2 == 0);
    return static_cast<std::int32_t>(count);
}

}  // namespace

std::int32_t LZH8_Huff_flatten_tree(const huff_node* nodes, std::uint16_t* table, std::int32_t root,
                                    std::int32_t offset_bits, lzh8_error& error) {
    if (root == -1) return 0;
    // Enough for every entry: three used symbols out of three give root 4, hence six slots for 2 +
    // 2 * 2 entries.
    auto* slots = static_cast<flat_slot*>(std::calloc(static_cast<std::size_t>(root) + 2, sizeof(flat_slot)));
    if (slots == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM), -1;
    const std::int32_t count = lay_out(nodes, slots, table, root, offset_bits, error);
    std::free(slots);
    return count;
}
