#include "lib/compress/parse/periodic.h"

#include "lib/common/lzh8_format.h"
#include "lib/compress/parse/common_prefix.h"
#include "lib/compress/parse/match_rules.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

namespace {

constexpr std::int32_t ENTRY_MASK = PERIODIC_ENTRIES - 1;
static_assert((PERIODIC_ENTRIES & ENTRY_MASK) == 0);
// Entry intervals of different classes nest only within one stretch, where
// their last members differ by less than the period: a walk that meets an
// entry this far out of the window has met every entry that matters.
constexpr std::int32_t NESTING_SLACK = 4;

std::uint32_t slot_of(std::uint32_t key) { return bucket_hash<PERIODIC_SLOT_BITS>(key); }

// First i >= from with input[i] != input[i - q], or n.
std::int32_t stretch_end(const std::uint8_t* input, std::int32_t n, std::int32_t from, std::int32_t q) {
    std::int32_t i = from;
    while (i + 8 <= n && load_64_host(input + i) == load_64_host(input + i - q)) i += 8;
    while (i < n && input[i] == input[i - q]) ++i;
    return i;
}

bool live(const periodic_index& index, std::int32_t id) {
    return id >= 0 && index.next_id - id <= PERIODIC_ENTRIES;
}

}  // namespace

void periodic_start(periodic_index& index, const std::uint8_t* input, std::int32_t length) {
    index.input = input;
    index.length = length;
    for (int q = 0; q < 4; ++q) {
        index.stretch_end[q] = 0;
        index.entry_end[q] = -1;
        index.entry_phases[q] = 0;
    }
    index.next_id = 0;
    for (std::int32_t& slot : index.slots) slot = -1;
}

std::int32_t periodic_measure(periodic_index& index, std::int32_t pos, std::int32_t q) {
    index.stretch_end[q] = stretch_end(index.input, index.length, pos + q, q);
    return index.stretch_end[q];
}

std::int32_t periodic_record(periodic_index& index, std::int32_t pos, const periodic_class& c) {
    const std::int32_t q = c.period;
    const std::int32_t end = pos + c.length;
    const std::int32_t last = pos + (end - PERIODIC_MIN_LENGTH - pos) / q * q;
    if (index.entry_end[q] != end) {
        index.entry_end[q] = end;
        index.entry_phases[q] = 0;
    }
    const std::uint32_t phase = 1u << (pos % q);
    if ((index.entry_phases[q] & phase) != 0) return last;
    index.entry_phases[q] |= phase;
    const std::int32_t id = index.next_id++;
    std::int32_t& slot = index.slots[slot_of(c.key)];
    index.entries[id & ENTRY_MASK] = {end, pos, last, c.key, slot};
    slot = id;
    return last;
}

std::int32_t periodic_search(const periodic_index& index, std::int32_t pos, const periodic_class& c,
                             std::int32_t& match) {
    const std::int32_t q = c.period;
    const std::int32_t j = c.length;
    const std::int32_t cap = match_cap(index.length, pos);
    const std::int32_t want = j < cap ? j : cap;
    const std::int32_t low_bound = pos - LZSS_WINDOW > 0 ? pos - LZSS_WINDOW : 0;
    const std::int32_t excluded = LZSS_ALLOW_DISTANCE_1 ? -1 : pos - 1;
    // Only a query that is itself a member and stops short of the cap can
    // do better than `want`: against a member whose stretch ends exactly as
    // far ahead as its own, it goes on comparing after both ends.
    const bool beyond = j >= PERIODIC_MIN_LENGTH && j < cap;

    std::int32_t newest = -1;       // newest member matching `want` bytes
    std::int32_t longer = 0;        // best match beyond `want`, and where
    std::int32_t longer_at = -1;
    std::int32_t shorter = 0;       // with no member of `want`: the longest
    std::int32_t shorter_at = -1;
    for (std::int32_t id = index.slots[slot_of(c.key)]; live(index, id);) {
        const periodic_region& r = index.entries[id & ENTRY_MASK];
        id = r.older;
        if (r.last + NESTING_SLACK < low_bound) break;
        if (r.key != c.key) continue;
        const std::int32_t high = r.last < pos - 1 ? r.last : pos - 1;
        std::int32_t low = r.first;
        if (low < low_bound) low += (low_bound - low + q - 1) / q * q;
        if (high < low) continue;
        if (newest < 0) {
            // Members agree with the query for min(their length, j) bytes;
            // their length is end - member.
            const std::int32_t top = high < r.end - want ? high : r.end - want;
            if (top >= low) {
                std::int32_t m = r.first + (top - r.first) / q * q;
                if (m == excluded) m -= q;
                if (m >= low) {
                    newest = m;
                    if (!beyond) break;
                }
            }
        }
        if (beyond) {
            const std::int32_t m = r.end - j;
            if (m >= low && m <= high && (m - r.first) % q == 0 && m != excluded) {
                const std::int32_t extra = common_prefix(index.input + r.end, index.input + pos + j, 0, cap - j);
                if (j + extra > longer) {
                    longer = j + extra;
                    longer_at = m;
                }
            }
        }
        if (newest < 0) {
            std::int32_t m = low;
            if (m == excluded) m += q;
            if (m <= high && r.end - m > shorter) {
                shorter = r.end - m;
                shorter_at = m;
            }
        }
    }
    if (newest >= 0) {
        if (longer > want) {
            match = longer_at;
            return longer;
        }
        match = newest;
        return want;
    }
    if (shorter_at >= 0) {
        match = shorter_at;
        return shorter;
    }
    return 0;
}

LZH8_VARIANT_END
