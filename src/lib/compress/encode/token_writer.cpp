#include "lib/compress/encode/token_writer.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "lib/common/byte_order.h"
#include "lib/common/lzh8_format.h"
#include "lib/common/malloc_ptr.h"
#include "lib/common/task_pool.h"
#include "lib/common/tunables.h"
#include "lib/compress/encode/bit_writer.h"

namespace {

struct code_tables {
    const huff_code* lengths;
    const huff_code* displens;
};

// Hands field(bits, length) every code and extra-bit field of `count`
// tokens, from the flag byte of a group at p on, in order: the length code,
// and for a back-reference its displen code and the bits below the leading
// 1 of distance - 1 (none for 0 and 1), each at most 31 bits. False as soon
// as field returns false. Only the codes of symbols that occur are read.
template <typename Field>
inline bool visit_fields(const std::uint8_t* p, std::int32_t count, const code_tables& codes, Field&& field) {
    return token_groups_visit(
        p, count,
        [&](std::uint8_t byte) {
            const huff_code& code = codes.lengths[byte];
            return field(code.bits, code.length);
        },
        [&](std::uint8_t length_minus_3, std::uint16_t distance_minus_1) {
            const huff_code& code = codes.lengths[LZH8_LITERALS + length_minus_3];
            const std::int32_t width = bit_width_16(distance_minus_1);
            const huff_code& displen = codes.displens[width];
            return field(code.bits, code.length) && field(displen.bits, displen.length) &&
                   (width <= 1 || field(distance_minus_1, width - 1));
        });
}

// ---- Several threads -----------------------------------------------------
//
// The stream is cut into segments at group boundaries; each segment's bits
// are counted, which places every segment at its bit offset, and then the
// segments are packed side by side into a window of memory that the output
// sink takes in order, window after window. Each segment stores the words
// that lie wholly inside it; the words it shares with its neighbours (its
// first and last) are merged afterwards, so no two threads store to one
// word. The sink gets exactly the bytes, in exactly the blocks, that the
// single-threaded writer gives it.

struct segment {
    const std::uint8_t* bytes;  // its first flag byte
    std::int32_t tokens;        // a multiple of TOKEN_GROUP but for the last segment
    std::uint64_t first_bit;    // where its bits begin among all the token bits
    std::uint64_t bits;
    // Its first and last words, which it may share; `last_index` is a word
    // index among all the token words.
    std::uint32_t first_word;
    std::uint32_t last_word;
    std::uint64_t last_index;
};

struct parallel_write {
    code_tables codes;
    segment* segments;
    std::int32_t first;       // the window's first segment
    std::uint64_t base_word;  // the window's first word, among all the token words
    std::uint8_t* window;     // its words, big-endian
};

void count_segment(void* context, std::int32_t k) {
    auto& job = *static_cast<parallel_write*>(context);
    segment& s = job.segments[k];
    std::uint64_t bits = 0;
    visit_fields(s.bytes, s.tokens, job.codes, [&](std::uint32_t, std::int32_t length) {
        bits += static_cast<std::uint64_t>(length);
        return true;
    });
    s.bits = bits;
}

void pack_segment(void* context, std::int32_t k) {
    auto& job = *static_cast<parallel_write*>(context);
    segment& s = job.segments[job.first + k];
    // The writer starts where the segment begins within its first word;
    // that word's bits before it are the previous segment's (0 here).
    bit_writer packer{0, static_cast<std::int32_t>(s.first_bit % 32)};
    std::uint64_t index = s.first_bit / 32;
    bool first = true;
    visit_fields(s.bytes, s.tokens, job.codes, [&](std::uint32_t bits, std::int32_t length) {
        return pack_bits(packer, bits, length, [&](std::uint32_t word) {
            if (first) {
                s.first_word = word;
                first = false;
            } else {
                poke_32_be(word, job.window + 4 * (index - job.base_word));
            }
            ++index;
            return true;
        });
    });
    // The word being filled when the segment ends: its first, when it
    // filled none.
    const std::uint32_t tail = last_word(packer);
    if (first) {
        s.first_word = tail;
        s.last_word = 0;
    } else {
        s.last_word = tail;
    }
    s.last_index = index;
}

// The most bits a token can take: a length code, a displen code and the
// extra bits of the farthest distances.
constexpr std::size_t MOST_TOKEN_BITS = 2 * HUFF_MOST_CODE_BITS + LZH8_MOST_EXTRA_BITS;
static_assert(MOST_TOKEN_BITS == 77);

// Segments of 2^15 to 2^17 tokens: enough that the threads' start and the
// merges are small beside the packing, few enough that a segment's words
// (at most MOST_TOKEN_BITS a token) fit beside a window.
constexpr std::int32_t MIN_SEGMENT_TOKENS = 1 << 15;
constexpr std::int32_t PARALLEL_WRITER_THREADS = 5;
constexpr std::int32_t MAX_SEGMENT_TOKENS = 1 << 17;
constexpr std::size_t MAX_SEGMENT_BYTES = (std::size_t{MAX_SEGMENT_TOKENS} * MOST_TOKEN_BITS + 31) / 32 * 4 + 8;

// Packs the tokens with the pool's threads. False with written set when
// the sink failed; false with written clear when it could not start (no
// memory): the caller then writes alone, nothing having reached the sink.
bool write_parallel(const token_stream& tokens, const code_tables& codes, task_pool& pool, output_sink& out,
                    lzh8_error& error, bool& written) {
    written = false;
    std::int64_t per_segment = tokens.count / (4 * std::int64_t{pool.threads()});
    per_segment = per_segment < MIN_SEGMENT_TOKENS ? MIN_SEGMENT_TOKENS
                  : per_segment > MAX_SEGMENT_TOKENS ? MAX_SEGMENT_TOKENS
                                                     : (per_segment + TOKEN_GROUP - 1) / TOKEN_GROUP * TOKEN_GROUP;
    const auto count = static_cast<std::int32_t>((tokens.count + per_segment - 1) / per_segment);
    const malloc_ptr<segment> held(static_cast<segment*>(std::malloc(sizeof(segment) * static_cast<std::size_t>(count))));
    const malloc_ptr<std::uint8_t> window(static_cast<std::uint8_t*>(std::malloc(TOKEN_WINDOW_BYTES + MAX_SEGMENT_BYTES)));
    if (held == nullptr || window == nullptr) return false;
    segment* const segments = held.get();

    // Where each segment starts: the groups are walked by their flag bytes,
    // a literal taking one byte and a back-reference three.
    const std::uint8_t* p = tokens.bytes;
    for (std::int32_t k = 0; k < count; ++k) {
        segment& s = segments[k];
        s.bytes = p;
        s.tokens = static_cast<std::int32_t>(k + 1 < count ? per_segment : tokens.count - k * per_segment);
        p += token_groups_bytes(p, s.tokens);
    }
    parallel_write job{codes, segments, 0, 0, window.get()};
    pool.run(count, count_segment, &job);
    std::uint64_t bit = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        segments[k].first_bit = bit;
        bit += segments[k].bits;
    }

    // Windows of whole segments, of at most TOKEN_WINDOW_BYTES of words but
    // for their last segment. A segment's last word may be shared with the
    // next segment, in this window or the next: it stays back (`pending`, at
    // word `pending_at`) until the next segment's first word is merged with
    // it, or turns out to be a word of its own.
    std::uint32_t pending = 0;
    std::uint64_t pending_at = 0;
    for (std::int32_t first = 0; first < count;) {
        const std::uint64_t base = segments[first].first_bit / 32;
        std::int32_t end = first + 1;
        while (end < count && (segments[end].first_bit - segments[first].first_bit) / 8 < TOKEN_WINDOW_BYTES) ++end;
        // The word that the window's last bit lies in, complete only when
        // its last bit is the word's last.
        const std::uint64_t end_bit = segments[end - 1].first_bit + segments[end - 1].bits;
        const std::uint64_t last = (end_bit + 31) / 32;  // words of the window: [base, last)
        std::memset(window.get(), 0, static_cast<std::size_t>(last - base) * 4);
        job.first = first;
        job.base_word = base;
        pool.run(end - first, pack_segment, &job);
        for (std::int32_t k = first; k < end; ++k) {
            const segment& s = segments[k];
            const std::uint64_t at = s.first_bit / 32;
            std::uint32_t word = s.first_word;
            if (pending_at == at) {
                word |= pending;
            } else if (pending_at >= base) {
                poke_32_be(pending, window.get() + 4 * (pending_at - base));
            }
            if (s.last_index == at) {
                pending = word;
            } else {
                poke_32_be(word, window.get() + 4 * (at - base));
                pending = s.last_word;
            }
            pending_at = s.last_index;
        }
        // The last word goes with the window when the window's bits fill it,
        // or when it is the stream's last; else it waits for the next one.
        const bool final = end == count;
        std::uint64_t complete = end_bit / 32;
        if (pending_at < complete || final) {
            poke_32_be(pending, window.get() + 4 * (pending_at - base));
            complete = last;
        }
        written = true;
        if (!output_store_words(out, window.get(), static_cast<std::size_t>(complete - base) * 4, error)) return false;
        first = end;
    }
    return true;
}

}  // namespace

bool write_token_bits(const token_stream& tokens, const huff_code* length_codes, const huff_code* displen_codes,
                      std::int32_t threads, output_sink& out, lzh8_error& error) {
    const code_tables codes{length_codes, displen_codes};
    // The threads read the tokens twice (to count the bits, then to pack
    // them) where one writer reads them once: with two CPUs the single
    // writer was faster, with four as fast, with fifteen 5 % slower over the
    // whole run (x86 code, random bytes, binary records and HTML of the
    // benchmark's corpora). And no more threads than segments of the least
    // size: a thread costs its start whether or not it gets work.
    if (threads < PARALLEL_WRITER_THREADS) threads = 1;
    const std::int32_t segments = tokens.count / MIN_SEGMENT_TOKENS;
    if (threads > segments) threads = segments;
    if (threads >= 2) {
        task_pool pool(threads);
        bool written = false;
        const bool done = write_parallel(tokens, codes, pool, out, error, written);
        if (done) return output_flush(out, error);
        if (written) return false;
    }
    bit_writer packer{0, 0};
    const bool packed = visit_fields(tokens.bytes, tokens.count, codes, [&](std::uint32_t bits, std::int32_t length) {
        return append_bits(out, packer, bits, length, error);
    });
    if (!packed) return false;
    // A copy: the packer's own address never escapes the loop.
    bit_writer last = packer;
    return flush_bits(out, last, error) && output_flush(out, error);
}
