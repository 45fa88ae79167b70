#include "lib/compress/parse/match_finder.h"

#include "lib/common/lzh8_format.h"
#include "lib/compress/parse/common_prefix.h"
#include "lib/compress/parse/match_rules.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

namespace {

constexpr std::int32_t SLOT_MASK = MATCH_SLOTS - 1;

std::uint16_t slot_of(std::int32_t pos) { return static_cast<std::uint16_t>(pos & SLOT_MASK); }

// The position a link of `parent` names: the newest of its slot before the
// parent. A link to the parent's own slot names nothing (MATCH_NONE).
std::int32_t linked(std::int32_t parent, std::uint16_t link) {
    const std::int32_t back = (parent - link) & SLOT_MASK;
    return back == 0 ? MATCH_NONE : parent - back;
}

// Length of the common prefix of a and b, known to be at least `len`, up to
// `cap`. a < b, so nothing is read past the input.
std::int32_t extend_match(const std::uint8_t* a, const std::uint8_t* b, std::int32_t len, std::int32_t cap) {
    return common_prefix(a, b, len, cap);
}

std::int32_t cap_at(const match_finder& finder, std::int32_t pos) { return match_cap(finder.length, pos); }

// One walk from `node` (the root of pos's tree or of a subtree) down the
// path of pos. With Insert, pos becomes the root and the nodes met are
// split into its smaller and larger subtrees; without, nothing changes.
// With Record, the longest match met (newest on ties) is kept in best and
// match. `cutoff` is the oldest position still in the window.
template <bool Insert, bool Record, bool SkipRoot>
void walk(match_finder& finder, std::int32_t pos, std::int32_t node, std::int32_t len, std::int32_t cutoff,
          std::int32_t& best, std::int32_t& match) {
    const std::uint8_t* const input = finder.input;
    const std::uint8_t* const here = input + pos;
    const std::int32_t cap = cap_at(finder, pos);
    std::uint16_t* const children = finder.children;
    const std::uint16_t own = slot_of(pos);
    // Where the next node found smaller (larger) than pos gets attached,
    // and the position that link belongs to. Only an inserting walk writes.
    std::uint16_t* smaller = &children[2 * own];
    std::uint16_t* larger = &children[2 * own + 1];
    std::int32_t smaller_len = 0;
    std::int32_t larger_len = 0;
    bool skip = SkipRoot;
    while (node >= cutoff) {
        if constexpr (Record) {
            if (skip)
                skip = false;
            else if (len > best) {
                best = len;
                match = node;
            }
        }
        std::uint16_t* const links = &children[2 * slot_of(node)];
        if (len >= cap) {
            // Equal as far as any query can tell: pos replaces node.
            if constexpr (Insert) {
                finder.last_replaced = node;
                const std::int32_t left = linked(node, links[0]);
                const std::int32_t right = linked(node, links[1]);
                *smaller = left >= cutoff ? slot_of(left) : own;
                *larger = right >= cutoff ? slot_of(right) : own;
            }
            return;
        }
        if (input[node + len] < here[len]) {
            if constexpr (Insert) {
                *smaller = slot_of(node);
                smaller = &links[1];
            }
            smaller_len = len;
            node = linked(node, links[1]);
        } else {
            if constexpr (Insert) {
                *larger = slot_of(node);
                larger = &links[0];
            }
            larger_len = len;
            node = linked(node, links[0]);
        }
        if (node < cutoff) break;
        len = extend_match(input + node, here, smaller_len < larger_len ? smaller_len : larger_len, cap);
    }
    if constexpr (Insert) {
        *smaller = own;
        *larger = own;
    }
}

// Bytes that `root` is known to share with `pos` from the previous walk.
[[gnu::always_inline]] inline std::int32_t root_length(match_finder& finder, std::int32_t pos, std::int32_t root) {
    match_finder::root_memo& memo = finder.memo;
    const std::int32_t cap = cap_at(finder, pos);
    std::int32_t known = 0;
    if (pos == memo.pos + 1 && root == memo.root + 1 && memo.len > 1) known = memo.len - 1;
    if (known > cap) known = cap;
    const std::int32_t len = extend_match(finder.input + root, finder.input + pos, known, cap);
    memo = {pos, root, len};
    return len;
}

// The position exactly a window back, which no walk sees.
void compare_window_edge(const match_finder& finder, std::int32_t pos, std::int32_t& best, std::int32_t& match) {
    const std::int32_t edge = pos - LZSS_WINDOW;
    if (edge < 0) return;
    const std::int32_t len = extend_match(finder.input + edge, finder.input + pos, 0, cap_at(finder, pos));
    if (len > best) {
        best = len;
        match = edge;
    }
}

template <bool Insert, bool Record>
std::int32_t find(match_finder& finder, std::int32_t pos, std::int32_t& match) {
    std::int32_t& head = finder.heads[match_bucket_of(finder.input + pos)];
    const std::int32_t root = head;
    const std::int32_t cutoff = pos - LZSS_WINDOW + 1;
    std::int32_t best = 0;
    if (!LZSS_ALLOW_DISTANCE_1 && Record && root == pos - 1) {
        // The root may not be matched. Its subtree on pos's side lies on
        // pos's own path; the other one is searched apart, along its spine
        // facing pos. A pos equal to the root as far as compared goes on
        // into neither, so both are searched apart then. What pos - 1
        // replaced when it was inserted shares with pos what pos - 1 does.
        const std::int32_t stand_in = finder.last_inserted == root ? finder.last_replaced : MATCH_NONE;
        const std::uint16_t* const links = &finder.children[2 * slot_of(root)];
        const std::int32_t cap = cap_at(finder, pos);
        const std::int32_t root_len = root_length(finder, pos, root);
        const bool equal = root_len >= cap;
        const bool pos_larger = !equal && finder.input[root + root_len] < finder.input[pos + root_len];
        for (int side = 0; side < 2; ++side) {
            const bool on_path = !equal && (side == 1) == pos_larger;
            if (on_path && Insert) continue;
            const std::int32_t sub = linked(root, links[side]);
            if (sub < cutoff) continue;
            std::int32_t sub_best = 0;
            std::int32_t sub_match = 0;
            walk<false, true, false>(finder, pos, sub, extend_match(finder.input + sub, finder.input + pos, 0, cap),
                                     cutoff, sub_best, sub_match);
            if (better_match(sub_best, sub_match, best, match)) {
                best = sub_best;
                match = sub_match;
            }
        }
        if constexpr (Insert) {
            head = pos;
            finder.last_inserted = pos;
            finder.last_replaced = MATCH_NONE;
            std::int32_t path_best = 0;
            std::int32_t path_match = 0;
            walk<true, true, true>(finder, pos, root, root_len, cutoff, path_best, path_match);
            if (better_match(path_best, path_match, best, match)) {
                best = path_best;
                match = path_match;
            }
        }
        if (stand_in >= cutoff && better_match(root_len, stand_in, best, match)) {
            best = root_len;
            match = stand_in;
        }
    } else {
        if constexpr (Insert) {
            head = pos;
            finder.last_inserted = pos;
            finder.last_replaced = MATCH_NONE;
        }
        if (root >= cutoff) {
            const std::int32_t len = root_length(finder, pos, root);
            walk<Insert, Record, false>(finder, pos, root, len, cutoff, best, match);
        } else if constexpr (Insert) {
            finder.children[2 * slot_of(pos)] = slot_of(pos);
            finder.children[2 * slot_of(pos) + 1] = slot_of(pos);
        }
    }
    if constexpr (Record) compare_window_edge(finder, pos, best, match);
    return best;
}

}  // namespace

void match_finder_start(match_finder& finder, const std::uint8_t* input, std::int32_t length) {
    finder.input = input;
    finder.length = length;
    for (std::int32_t& head : finder.heads) head = MATCH_NONE;
    finder.memo = {MATCH_NONE, MATCH_NONE, 0};
    finder.last_inserted = MATCH_NONE;
    finder.last_replaced = MATCH_NONE;
    // Children need no clearing: a node's links are written when it is
    // inserted, before anything can reach it.
}

std::int32_t match_finder_insert(match_finder& finder, std::int32_t pos, std::int32_t& match) {
    return find<true, true>(finder, pos, match);
}

void match_finder_skip(match_finder& finder, std::int32_t pos) {
    std::int32_t ignored;
    find<true, false>(finder, pos, ignored);
}

std::int32_t match_finder_search(match_finder& finder, std::int32_t pos, std::int32_t& match) {
    return find<false, true>(finder, pos, match);
}

LZH8_VARIANT_END
