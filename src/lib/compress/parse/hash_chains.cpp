#include "lib/compress/parse/hash_chains.h"

#include "lib/common/assert.h"
#include "lib/common/lzh8_format.h"
#include "lib/compress/parse/common_prefix.h"

LZH8_VARIANT_BEGIN

namespace {

constexpr std::uint32_t SLOT_MASK = CHAIN_SLOTS - 1;
// The most entries a walk over the chain at a stretch's end may visit
// before it gives way to the walk over stretches.
constexpr std::int64_t ANCHOR_STEPS = 64;
// Runs from this many positions on are taken in at once.
constexpr std::int32_t RUN_MIN = 32;
constexpr auto WINDOW = static_cast<std::uint32_t>(LZSS_WINDOW);

// Links pos in front of the chain whose newest position is `head`.
inline void link_in(std::int32_t& head, std::uint16_t* links, std::int32_t pos) {
    const std::uint32_t back = static_cast<std::uint32_t>(pos) - static_cast<std::uint32_t>(head);
    links[static_cast<std::uint32_t>(pos) & SLOT_MASK] = static_cast<std::uint16_t>(back < WINDOW ? back : 0);
    head = pos;
}

// The position after c on its chain, or CHAIN_NONE.
inline std::int32_t older(const std::uint16_t* links, std::int32_t c) {
    const std::uint16_t back = links[static_cast<std::uint32_t>(c) & SLOT_MASK];
    return back == 0 ? CHAIN_NONE : c - back;
}

// The three bytes at p as chain_first_3 gives them, reading only those.
inline std::uint32_t key_of_3(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little)
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    else
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
}

}  // namespace

void hash_chains_start(hash_chains& chains, const std::uint8_t* input, std::int32_t length) {
    chains.input = input;
    chains.length = length;
    for (std::int32_t& head : chains.head4) head = CHAIN_NONE;
    for (std::int32_t& head : chains.head3) head = CHAIN_NONE;
    // Links need no clearing for the search: a slot's link is written when
    // its position is taken in, before any walk can reach it. They are
    // cleared all the same, so that their pages are present from the start
    // and the first window's take-in, which a parse times to choose its
    // threads, runs at the speed of the rest.
    std::memset(chains.link4, 0, sizeof chains.link4);
    std::memset(chains.link3, 0, sizeof chains.link3);
    std::memset(chains.stretch, 0, sizeof chains.stretch);
}

namespace {

// The run of one byte that `pos` (taken in, continuing its stretch) lies in,
// taken in further up to `end` at once: every position of a run continues
// the stretch of the one before it, so its links and offsets grow by one a
// position and its three-byte link is 1, and the heads end at the run's
// last position. Returns the last position taken in.
std::int32_t take_in_run(hash_chains& chains, std::int32_t pos, std::int32_t end) {
    const std::uint8_t* const input = chains.input;
    // Positions pos + 1 .. last keep the four bytes of pos while the byte
    // three further on repeats.
    const std::int32_t room = end - pos - 1;
    if (room < RUN_MIN) return pos;
    const std::int32_t more = common_prefix(input + pos + 3, input + pos + 4, 0, room);
    if (more < RUN_MIN) return pos;
    const std::uint32_t slot = static_cast<std::uint32_t>(pos) & SLOT_MASK;
    const std::uint32_t link = chains.link4[slot];
    const std::uint32_t offset = chains.stretch[slot];
    for (std::int32_t i = 1; i <= more;) {
        // The slots from pos + i on, up to the end of the slot array.
        const std::uint32_t first = static_cast<std::uint32_t>(pos + i) & SLOT_MASK;
        const std::int32_t span = static_cast<std::int32_t>(CHAIN_SLOTS - first) < more - i + 1
                                      ? static_cast<std::int32_t>(CHAIN_SLOTS - first)
                                      : more - i + 1;
        std::uint16_t* const links = chains.link4 + first;
        std::uint16_t* const offsets = chains.stretch + first;
        std::uint16_t* const links3 = chains.link3 + first;
        for (std::int32_t k = 0; k < span; ++k) {
            const std::uint32_t step = static_cast<std::uint32_t>(i + k);
            const std::uint32_t back = link + step;
            links[k] = static_cast<std::uint16_t>(link != 0 && back < WINDOW ? back : 0);
            const std::uint32_t o = offset + step;
            offsets[k] = static_cast<std::uint16_t>(o < 65535 ? o : 65535);
            links3[k] = 1;
        }
        i += span;
    }
    const std::int32_t last = pos + more;
    const std::uint32_t word = chain_load_32(input + pos);
    chains.head4[chain_bucket_4(word)] = last;
    chains.head3[chain_bucket_3(chain_first_3(word))] = last;
    return last;
}

}  // namespace

void hash_chains_take_in(hash_chains& chains, std::int32_t from, std::int32_t to) {
    const std::uint8_t* const input = chains.input;
    LZH8_ASSERT(from <= to && to <= chains.length - 2);
    // Four-byte keys need a fourth byte: all but the last position with 3
    // bytes left have one.
    const std::int32_t four_end = to < chains.length - 3 ? to : chains.length - 3;
    std::int32_t pos = from;
    for (; pos < four_end; ++pos) {
        if (pos + CHAIN_PREFETCH_AHEAD < four_end) hash_chains_prefetch(chains, pos + CHAIN_PREFETCH_AHEAD);
        const std::uint32_t word = chain_load_32(input + pos);
        std::int32_t& head = chains.head4[chain_bucket_4(word)];
        const std::int32_t newest = head;
        const std::uint32_t slot = static_cast<std::uint32_t>(pos) & SLOT_MASK;
        std::uint32_t back = static_cast<std::uint32_t>(pos) - static_cast<std::uint32_t>(newest);
        const int q = chain_key_period(word);
        if (q != 0) {
            // pos continues the stretch of the entry q back when that is the
            // chain's newest and has the same four bytes; then its link
            // passes over the stretch, to the entry before the stretch's
            // oldest (none when that one had none).
            std::uint32_t oldest = 0;
            const bool continues = newest == pos - q && chain_load_32(input + newest) == word;
            if (continues) {
                const std::uint32_t before = static_cast<std::uint32_t>(newest) & SLOT_MASK;
                oldest = chains.stretch[before] + static_cast<std::uint32_t>(q);
                const std::uint32_t over = chains.link4[before];
                back = over == 0 ? WINDOW : over + static_cast<std::uint32_t>(q);
            }
            chains.stretch[slot] = static_cast<std::uint16_t>(oldest < 65535 ? oldest : 65535);
            chains.link4[slot] = static_cast<std::uint16_t>(back < WINDOW ? back : 0);
            head = pos;
            link_in(chains.head3[chain_bucket_3(chain_first_3(word))], chains.link3, pos);
            if (q == 1 && continues) pos = take_in_run(chains, pos, four_end);
            continue;
        }
        chains.link4[slot] = static_cast<std::uint16_t>(back < WINDOW ? back : 0);
        head = pos;
        link_in(chains.head3[chain_bucket_3(chain_first_3(word))], chains.link3, pos);
    }
    for (; pos < to; ++pos) link_in(chains.head3[chain_bucket_3(key_of_3(input + pos))], chains.link3, pos);
}

namespace {

// What a search knows of its query.
struct query {
    const std::uint8_t* input;
    const std::uint8_t* here;
    std::int32_t pos;
    std::int32_t cap;
    std::int32_t lowest;  // the oldest candidate: a window back, or the input's start
    std::uint32_t word;   // its first four bytes
};

// The longest match longer than `best` among the entries of the chain that
// starts at `c`, each standing for the candidate `shift` bytes before it.
// Every candidate whose match covers bytes [shift, shift + 4) of the query
// is on the chain of those four bytes, so with shift 0 the walk is exact for
// all matches of 4 or more, and with a larger one for the matches of more
// than shift + 3. Returns -1 once `visited` passes `limit`.
std::int32_t walk_chain(const hash_chains& chains, const query& q, std::int32_t c, std::int32_t shift,
                        std::int32_t best, std::int32_t& match, std::int64_t& visited,
                        std::int64_t limit = INT64_MAX) {
    const std::uint8_t* const input = q.input;
    // A candidate is longer than `best` only if it agrees on the four bytes
    // that end at index `best`, which one load tells before the full compare.
    std::uint32_t tail = chain_load_32(q.here + best - 3);
    while (c >= q.lowest + shift) {
        if (++visited > limit) return -1;
        const std::int32_t candidate = c - shift;
        const std::uint8_t* const p = input + candidate;
        const std::uint16_t back = chains.link4[static_cast<std::uint32_t>(c) & SLOT_MASK];
        if (chain_load_32(p + best - 3) == tail) {
            const std::int32_t len = common_prefix(p, q.here, 0, q.cap);
            if (len > best) {
                best = len;
                match = candidate;
                if (len >= q.cap) break;
                tail = chain_load_32(q.here + best - 3);
            }
        }
        if (back == 0) break;
        c -= back;
    }
    return best;
}

// The chain of a query whose four bytes have period `period`, one entry a
// stretch. `k` is the query's periodic length, at most the cap. Stops at
// the first match of `enough`.
std::int32_t walk_stretches(const hash_chains& chains, const query& q, std::int32_t period, std::int32_t k,
                            std::int32_t enough, std::int32_t best, std::int32_t& match, std::int64_t& visited) {
    const std::uint8_t* const input = q.input;
    const auto follows = [&](std::int32_t c) {
        // What follows both stretches when they end together.
        return common_prefix(input + c + k, q.here + k, 0, q.cap - k);
    };
    std::int32_t c = chains.head4[chain_bucket_4(q.word)];
    while (c >= q.lowest) {
        ++visited;
        if (chain_load_32(input + c) != q.word) {
            const std::uint16_t back = chains.link4[static_cast<std::uint32_t>(c) & SLOT_MASK];
            if (back == 0) break;
            c -= back;
            continue;
        }
        // The stretch's entries: c, c - q, ... down to `oldest`, their
        // periodic lengths growing by q each step back.
        const std::int32_t oldest = c - chains.stretch[static_cast<std::uint32_t>(c) & SLOT_MASK];
        const std::int32_t low = oldest > q.lowest ? oldest : q.lowest;
        std::int32_t newest = c;
        if (!LZSS_ALLOW_DISTANCE_1 && newest == q.pos - 1) newest -= period;
        if (newest >= low) {
            const std::int32_t first = newest - (newest - low) / period * period;  // the oldest usable
            // The periodic length of `newest`, or k + 1 when it exceeds k.
            const std::int32_t j = period + common_prefix(input + newest, input + newest + period, 0, k + 1 - period);
            std::int32_t candidate;
            std::int32_t len;
            if (j > k) {
                candidate = newest;
                len = k;
            } else if (j == k) {
                candidate = newest;
                len = k + follows(newest);
            } else {
                const std::int32_t need = k - j;
                if (need % period == 0 && newest - need >= first) {
                    candidate = newest - need;
                    len = k + follows(candidate);
                } else if (newest - (need / period + 1) * period >= first) {
                    candidate = newest - (need / period + 1) * period;
                    len = k;
                } else {
                    candidate = first;
                    len = j + (newest - first);
                }
            }
            if (len > best) {
                best = len;
                match = candidate;
                if (best >= enough) break;
            }
        }
        // A stretch that reaches the window's edge leaves nothing older;
        // else the link passes over the stretch.
        if (oldest <= q.lowest) break;
        const std::uint16_t back = chains.link4[static_cast<std::uint32_t>(c) & SLOT_MASK];
        if (back == 0) break;
        c -= back;
    }
    return best;
}

}  // namespace

std::int32_t hash_chains_search(const hash_chains& chains, std::int32_t pos, std::int32_t& match,
                                std::int64_t& steps) {
    const std::uint8_t* const input = chains.input;
    const std::uint8_t* const here = input + pos;
    const std::int32_t cap = match_cap(chains.length, pos);
    LZH8_ASSERT(cap >= LZH8_MIN_MATCH);
    const std::int32_t lowest = pos > LZSS_WINDOW ? pos - LZSS_WINDOW : 0;
    std::int64_t visited = 0;
    if (cap > LZH8_MIN_MATCH) {
        const query q{input, here, pos, cap, lowest, chain_load_32(here)};
        const int period = chain_key_period(q.word);
        std::int32_t best = LZH8_MIN_MATCH;
        if (period == 0) {
            std::int32_t c = chains.head4[chain_bucket_4(q.word)];
            if (!LZSS_ALLOW_DISTANCE_1 && c == pos - 1) c = older(chains.link4, c);
            best = walk_chain(chains, q, c, 0, best, match, visited);
        } else {
            // k: how far the query follows its period, at most the cap.
            const std::int32_t k = period + common_prefix(here, here + period, 0, cap - period);
            std::int32_t enough = cap;
            if (k + 3 < cap) {
                // Matches of k + 3 or more run through the query's stretch
                // end, so the candidate k - 1 bytes before each entry of the
                // chain of the four bytes there covers them all, unless
                // the candidate is less than k back, when its entry is not
                // taken in yet. Such a candidate d back makes the query's
                // first k + 3 bytes d-periodic as well as q-periodic over k;
                // unless k < d + q - gcd(d, q), both periods give way to q
                // and carry it past k, where it breaks, and the one case
                // left, q = 3 and d = k - 1, makes the four bytes at the end
                // the query's own, which are periodic. So where those four
                // bytes are not periodic, the chain at the end has every
                // match longer than k + 2; where they are (a stretch broken
                // by its own first byte, say), or when that chain runs long
                // all the same, the walk over stretches alone answers.
                const std::uint32_t end_word = chain_load_32(input + pos + k - 1);
                if (chain_key_period(end_word) == 0) {
                    std::int32_t end_match = 0;
                    const std::int32_t found =
                        walk_chain(chains, q, chains.head4[chain_bucket_4(end_word)], k - 1, k + 2, end_match,
                                   visited, visited + ANCHOR_STEPS);
                    if (found > k + 2) {
                        match = end_match;
                        steps += visited;
                        return found;
                    }
                    // Nothing runs past the end: k + 2 at most.
                    if (found >= 0) enough = k + 2;
                }
            }
            best = walk_stretches(chains, q, period, k, enough, best, match, visited);
        }
        if (best > LZH8_MIN_MATCH) {
            steps += visited;
            return best;
        }
    }
    // No position of the window shares four bytes with pos (but pos - 1 in
    // the strict form): the newest that shares three gives a match of 3.
    const std::uint32_t key = cap > LZH8_MIN_MATCH ? chain_first_3(chain_load_32(here)) : key_of_3(here);
    std::int32_t c = chains.head3[chain_bucket_3(key)];
    if (!LZSS_ALLOW_DISTANCE_1 && c == pos - 1) c = older(chains.link3, c);
    while (c >= lowest) {
        ++visited;
        if (chain_first_3(chain_load_32(input + c)) == key) {
            steps += visited;
            match = c;
            return LZH8_MIN_MATCH;
        }
        const std::uint16_t back = chains.link3[static_cast<std::uint32_t>(c) & SLOT_MASK];
        if (back == 0) break;
        c -= back;
    }
    steps += visited;
    return 0;
}

std::int32_t hash_chains_search_3(const hash_chains& chains, std::int32_t pos, std::int32_t& match,
                                  std::int64_t& steps) {
    const std::uint8_t* const input = chains.input;
    const std::uint8_t* const here = input + pos;
    const std::int32_t cap = match_cap(chains.length, pos);
    const std::int32_t lowest = pos > LZSS_WINDOW ? pos - LZSS_WINDOW : 0;
    const std::uint32_t key = cap > LZH8_MIN_MATCH ? chain_first_3(chain_load_32(here)) : key_of_3(here);
    std::int32_t c = chains.head3[chain_bucket_3(key)];
    if (!LZSS_ALLOW_DISTANCE_1 && c == pos - 1) c = older(chains.link3, c);
    std::int64_t visited = 0;
    std::int32_t best = LZH8_MIN_MATCH - 1;
    std::uint32_t tail = 0;
    while (c >= lowest) {
        ++visited;
        const std::uint8_t* const p = input + c;
        const std::uint16_t back = chains.link3[static_cast<std::uint32_t>(c) & SLOT_MASK];
        // Until a match of 3 is found a candidate must share the three bytes;
        // then, to be longer, the four that end at index `best`.
        const bool may = best < LZH8_MIN_MATCH ? chain_first_3(chain_load_32(p)) == key
                                               : chain_load_32(p + best - 3) == tail;
        if (may) {
            const std::int32_t len = common_prefix(p, here, 0, cap);
            if (len > best) {
                best = len;
                match = c;
                if (len >= cap) break;
                tail = chain_load_32(here + best - 3);
            }
        }
        if (back == 0) break;
        c -= back;
    }
    steps += visited;
    return best >= LZH8_MIN_MATCH ? best : 0;
}

LZH8_VARIANT_END
