// Exact longest-match search over a sliding window by hash chains that are
// walked only where a token starts.
//
// Every position with at least 3 bytes left is taken in at constant cost: it
// goes to the front of the chain of its bucket, one chain for the first four
// bytes and one for the first three. A link is the distance back to the
// next older position of the same bucket, kept per window slot (position mod
// the window), so a slot is overwritten only when its position leaves the
// window.
//
// Positions inside stretches of period 1, 2 or 3 (runs, "abab...", "abcabc...")
// fill their chains one position per period, so beside its link every such
// position keeps how far back its stretch's oldest position of the same
// phase lies. Over a stretch of period q whose four-byte key is the query's,
// the common prefix with the query follows from the periodic lengths alone
// (how far each follows the period): for lengths k of the query and j of a
// candidate, it is min(j, k) when they differ, and k plus what follows both
// stretches when they are equal. So a walk over such a chain visits one
// entry a stretch and picks the stretch's best position by arithmetic.
// Before it, the positions whose match reaches past the query's stretch end
// are sought on the chain of the four bytes at that end, which names them
// far more sharply; found there, the walk over stretches is not needed, and
// else it may stop at the first match of k + 2.
//
// Why a search is exact: every position within the window that shares the
// first four bytes with the query is on the query's four-byte chain (other
// positions of that bucket share fewer bytes and lose), and the walk visits
// them newest first, replacing the best only by a strictly longer match; so
// it ends with the longest match of four bytes or more and, among equally
// long ones, the newest. When no position of the window shares four bytes,
// every one that shares three has a match of exactly 3, and the newest of
// them, the first one the three-byte chain shows, is the answer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "lib/compress/parse/match_rules.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

// Buckets of each chain. The three-byte chain has more: it answers every
// query alone where longer matches are rare (incompressible data), and
// there most queries find its bucket empty within the window, which costs
// one load.
inline constexpr int CHAIN_HASH_BITS = 16;
inline constexpr int CHAIN_HASH3_BITS = 17;
inline constexpr std::int32_t CHAIN_SLOTS = LZSS_WINDOW;
static_assert((CHAIN_SLOTS & (CHAIN_SLOTS - 1)) == 0 && CHAIN_SLOTS <= 65536);
// A head that names no position: every distance from it exceeds the window.
inline constexpr std::int32_t CHAIN_NONE = INT32_MIN;

struct hash_chains {
    const std::uint8_t* input;
    std::int32_t length;
    std::int32_t head4[1 << CHAIN_HASH_BITS];  // newest position of each bucket
    std::int32_t head3[1 << CHAIN_HASH3_BITS];
    // Per slot: distance to the next older position of the same bucket, 0
    // when that one is a window or more back (no query can use it then).
    // The link of a position that continues a stretch (below) passes over
    // the stretch: to the entry before its oldest. A stretch's entries
    // follow each other on the chain with nothing between them, so only
    // entries with the stretch's own four bytes are passed over.
    std::uint16_t link4[CHAIN_SLOTS];
    std::uint16_t link3[CHAIN_SLOTS];
    // Per slot of a position whose four bytes have period 1, 2 or 3: how
    // far back the oldest position of its stretch lies that has the same
    // four bytes, by chain entries q apart (0 when it is that oldest one; at
    // most 65535, which is then a window or more).
    std::uint16_t stretch[CHAIN_SLOTS];
};

// The four bytes at p in the host's order, from any alignment.
inline std::uint32_t chain_load_32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first three of the four bytes loaded by chain_load_32.
inline std::uint32_t chain_first_3(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little)
        return word & 0xFFFFFFu;
    else
        return word >> 8;
}

// The period of four bytes loaded by chain_load_32: 1, 2 or 3 when they
// repeat with it (the smallest such), else 0.
inline int chain_key_period(std::uint32_t word) {
    if (word == std::rotl(word, 8)) return 1;
    if (word == std::rotl(word, 16)) return 2;
    if ((word & 0xFFu) == (word >> 24)) return 3;
    return 0;
}

inline std::uint32_t chain_bucket_4(std::uint32_t word) { return (word * 0x9E3779B1u) >> (32 - CHAIN_HASH_BITS); }
inline std::uint32_t chain_bucket_3(std::uint32_t key) { return (key * 0x85EBCA77u) >> (32 - CHAIN_HASH3_BITS); }

// How many positions ahead of its take-in the bucket heads of a position
// are fetched, so that the take-in does not wait for them.
inline constexpr std::int32_t CHAIN_PREFETCH_AHEAD = 8;

// Asks the cache for both bucket heads of pos (at least 4 bytes left), so
// that its search or take-in a little later does not wait for them.
inline void hash_chains_prefetch(const hash_chains& chains, std::int32_t pos) {
#if defined(__GNUC__) || defined(__clang__)
    const std::uint32_t word = chain_load_32(chains.input + pos);
    __builtin_prefetch(&chains.head4[chain_bucket_4(word)], 1);
    __builtin_prefetch(&chains.head3[chain_bucket_3(chain_first_3(word))], 1);
#else
    // A hint only: without it the search waits for the loads.
    (void)chains;
    (void)pos;
#endif
}

// Empty chains over `input`.
void hash_chains_start(hash_chains& chains, const std::uint8_t* input, std::int32_t length);

// Takes in the positions [from, to), in increasing order after every
// position taken in before; each needs at least 3 bytes left.
void hash_chains_take_in(hash_chains& chains, std::int32_t from, std::int32_t to);

// The longest match at pos (at least 3 bytes left) among the positions taken
// in, which must be exactly those before pos from where the chains were
// started: within the window, not pos - 1 in the strict form, capped at
// min(258, length - pos), the newest on ties. Returns its length and its
// position in `match` when it is at least 3, else a length below 3. Adds the
// candidates it visited to `steps`.
std::int32_t hash_chains_search(const hash_chains& chains, std::int32_t pos, std::int32_t& match,
                                std::int64_t& steps);

// The same answer from the three-byte chain alone: every candidate is
// compared in full. Cheaper where matches of 4 or more are rare (a walk
// then reads one chain instead of two), dearer where many positions share
// three bytes.
std::int32_t hash_chains_search_3(const hash_chains& chains, std::int32_t pos, std::int32_t& match,
                                  std::int64_t& steps);

LZH8_VARIANT_END
