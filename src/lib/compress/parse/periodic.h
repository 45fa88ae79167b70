// Exact matches for positions inside runs and short periods, without a tree
// walk per position.
//
// The first three bytes of a position fix a period q: 1 when all three are
// equal, else 2 when the first equals the third, else 3; and with it the
// pattern P, the first q bytes, whose endless repetition the string follows
// for k bytes (the periodic length, at least 3) before a byte breaks it or
// the input ends. Two positions of the same three first bytes have the same
// q and P, so for periodic lengths k (candidate) and j (query):
//
//   common prefix = min(k, j)                          when k != j,
//                   j + common prefix of what follows  when k == j,
//
// and positions of other first bytes share fewer than 3 bytes with the
// query. So the candidates of one class (q, P) whose k is large need no
// string compares at all: a maximal periodic stretch of the input holds them
// as one region entry (its end and its first and last such position), and a
// search compares at most the bytes after the stretches' ends.
//
// Positions with k >= PERIODIC_MIN_LENGTH live here and are left out of the
// binary trees; everything else lives in the trees. The longest match over
// the whole window is the better of the two answers, the newer one on a tie.
#pragma once

#include <bit>
#include <cstdint>

#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

// Periodic lengths from here on make a position a region member. A tree
// walk for a position inside a stretch of repeats costs about one node per
// repeat in the window per byte of k, so members are kept out of the trees
// from this length on; shorter stretches cost the trees little. 16 against
// 32 took a third to a half fewer instructions on padded records and text,
// broken runs and object files, and a few percent fewer on HTML, XML and
// source code (callgrind, one thread); 8 would need several times the
// entries below.
inline constexpr std::int32_t PERIODIC_MIN_LENGTH = 16;
static_assert(PERIODIC_MIN_LENGTH >= 8 && PERIODIC_MIN_LENGTH <= 258);

// Entries kept: more than the regions that can reach into one window, so
// that none of those is overwritten. Every region spans at least
// PERIODIC_MIN_LENGTH bytes of its stretch, a stretch of period q holds at
// most q regions (one per class) and stretches of different periods overlap
// by fewer than 6 bytes. A power of two: 16384 entries (320 KiB) for the
// strict form's window, 32768 for the nonstrict form's. Their pages are
// touched only as entries are made, which takes many periodic stretches.
inline constexpr std::int32_t PERIODIC_ENTRIES_NEEDED = 3 * (LZSS_WINDOW / (PERIODIC_MIN_LENGTH - 6) + 4);
inline constexpr std::int32_t PERIODIC_ENTRIES = static_cast<std::int32_t>(
    std::bit_ceil(static_cast<std::uint32_t>(PERIODIC_ENTRIES_NEEDED + 1)));
static_assert(PERIODIC_ENTRIES_NEEDED < PERIODIC_ENTRIES);
inline constexpr int PERIODIC_SLOT_BITS = 12;

// The class of a position and its periodic length.
struct periodic_class {
    std::uint32_t key;  // q and the q pattern bytes
    std::int32_t period;
    std::int32_t length;
};

struct periodic_region {
    std::int32_t end;    // first position after the stretch
    std::int32_t first;  // first member of this class (members are q apart)
    std::int32_t last;   // last member: the last with end - last >= PERIODIC_MIN_LENGTH
    std::uint32_t key;
    std::int32_t older;  // the previous entry of the same slot, or -1
};

struct periodic_index {
    const std::uint8_t* input;
    std::int32_t length;
    // Per period, the end of the stretch that the latest classified
    // position was measured in; valid for any later position below it.
    std::int32_t stretch_end[4];
    // The stretch of the newest entry per period and which phases of it
    // (position mod q) have an entry, so that each class gets one.
    std::int32_t entry_end[4];
    std::uint32_t entry_phases[4];
    std::int32_t next_id;  // entries are numbered from 0; id & mask is the ring slot
    std::int32_t slots[1 << PERIODIC_SLOT_BITS];  // newest entry id per hashed class, or -1
    periodic_region entries[PERIODIC_ENTRIES];
};

void periodic_start(periodic_index& index, const std::uint8_t* input, std::int32_t length);

// The periodic length of a position of period q whose stretch end is not
// known yet; the slow part of periodic_classify.
std::int32_t periodic_measure(periodic_index& index, std::int32_t pos, std::int32_t q);

// The class of pos (at least 3 bytes left). Positions must be classified in
// increasing order (repeats allowed).
inline periodic_class periodic_classify(periodic_index& index, std::int32_t pos) {
    const std::uint8_t* const p = index.input + pos;
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2];
    periodic_class c;
    if (b0 == b1 && b1 == b2) {
        c.period = 1;
        c.key = (1u << 24) | b0;
    } else if (b0 == b2) {
        c.period = 2;
        c.key = (2u << 24) | (b0 << 8) | b1;
    } else {
        c.period = 3;
        c.key = (3u << 24) | (b0 << 16) | (b1 << 8) | b2;
        // Most positions of most inputs end here, with no period at all.
        if (pos + 3 >= index.length || p[3] != b0) {
            c.length = 3;
            return c;
        }
    }
    const std::int32_t end = index.stretch_end[c.period];
    c.length = (end >= pos + c.period ? end : periodic_measure(index, pos, c.period)) - pos;
    return c;
}

// Records pos, a member (length >= PERIODIC_MIN_LENGTH) classified as `c`.
// Returns the last position that the region entry of pos covers: the
// positions of the same class from pos to there, q apart, need no further
// recording.
std::int32_t periodic_record(periodic_index& index, std::int32_t pos, const periodic_class& c);

// The longest match of pos (class `c`) among the recorded members before
// pos within the window (without pos - 1 in the strict build), capped at
// min(258, length - pos), newest on ties; 0 when there is none. A query
// whose own length is below PERIODIC_MIN_LENGTH (or reaches the cap) shares
// exactly min(length, cap) bytes with every member, so its walk ends at the
// first member found.
std::int32_t periodic_search(const periodic_index& index, std::int32_t pos, const periodic_class& c,
                             std::int32_t& match);

LZH8_VARIANT_END
