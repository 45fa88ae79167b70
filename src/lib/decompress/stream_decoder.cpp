#include "lib/decompress/stream_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lib/common/assert.h"
#include "lib/common/byte_order.h"
#include "lib/common/error.h"
#include "lib/common/lzh8_format.h"
#include "lib/common/tunables.h"
#include "lib/decompress/bit_input.h"
#include "lib/decompress/careful_step.h"
#include "lib/decompress/code_tables.h"
#include "lib/decompress/fast_loop.h"

namespace {

// The window of decoded bytes: the history a back-reference can reach, the
// bytes decoded ahead of it before the window slides (a slide moves HISTORY
// bytes for every AHEAD decoded), and the fast loop's margin behind them,
// which also holds the longest token begun before their end.
constexpr std::size_t HISTORY = LZH8_MAX_DISTANCE;
constexpr std::size_t AHEAD = std::size_t{1} << 17;
constexpr std::size_t WINDOW_SLACK = FAST_OUTPUT_MARGIN;
static_assert(WINDOW_SLACK >= LZH8_MAX_MATCH + FAR_COPY_REACH, "a careful step's copy begun before the end");
constexpr std::size_t WINDOW_BYTES = HISTORY + AHEAD + WINDOW_SLACK;

// The token bytes copied from the caller's slices, which the bit input
// reads as its block. Every careful step begins with CAREFUL_STEP_MOST_BYTES
// staged ahead of the cursor, or else is tried on what there is and undone
// when it runs short.
constexpr std::size_t STAGE_BYTES = std::size_t{1} << 15;
static_assert(STAGE_BYTES >= 4 * CAREFUL_STEP_MOST_BYTES);
static_assert(STAGE_BYTES > static_cast<std::size_t>(FAST_INPUT_MARGIN));

// The header and each table's field and entries are gathered whole.
constexpr std::size_t GATHER_BYTES = MOST_ENTRY_BYTES;
static_assert(GATHER_BYTES >= LZH8_LONG_HEADER_BYTES);

enum class phase : std::uint8_t {
    header,
    long_header,
    length_field,
    length_entries,
    length_rest,  // the length section behind its entries
    displen_field,
    displen_entries,
    displen_rest,
    tokens,
    trailer,  // the stream's bytes that decode nothing: a section's rest, the last word's padding
    done,
    failed,
};

}  // namespace

struct lzh8_decoder {
    phase at;
    lzh8_error failure;  // when failed: what every later call reports

    std::uint8_t gathered[GATHER_BYTES];
    std::size_t have;  // bytes gathered of the current piece
    std::uint32_t size;
    std::uint64_t section;  // the current table section's bytes
    std::uint32_t length_taken;
    std::uint32_t displen_taken;
    std::uint64_t skip;  // bytes still to pass over in length_rest, displen_rest, trailer

    code_tables tables;
    fast_tables fast;
    // The bit input reads the stage as its one block: in.before counts the
    // token bytes before stage[0], c.end is the end of the staged bytes.
    bit_input in;
    bit_cursor c;
    std::uint8_t stage[STAGE_BYTES];

    std::uint64_t base;  // decoded bytes before window[0]
    std::size_t fill;    // window bytes decoded
    std::size_t given;   // window bytes given out
    std::uint8_t window[WINDOW_BYTES];
};

namespace {

// One call's slices and how far it has used them.
struct slices {
    const std::uint8_t* in;
    std::size_t in_size;
    std::size_t used;
    std::uint8_t* out;
    std::size_t out_capacity;
    std::size_t out_size;
    bool input_over;
    std::size_t staged;  // bytes this call put in the stage
};

bool truncated(lzh8_error& error, const char* function = __builtin_FUNCTION()) {
    return lzh8::fail_stream(error, LZH8_E_TRUNCATED, "read", true, 0, __builtin_FILE(), __builtin_LINE(), function);
}

// Copies input into `gathered` until it holds `want` bytes; true once it does.
bool gather(lzh8_decoder& d, slices& s, std::size_t want) {
    const std::size_t take = std::min(want - d.have, s.in_size - s.used);
    if (take != 0) std::memcpy(d.gathered + d.have, s.in + s.used, take);
    d.have += take;
    s.used += take;
    return d.have == want;
}

// Passes over up to d.skip bytes of input; true once none are left.
bool pass_over(lzh8_decoder& d, slices& s) {
    const std::uint64_t take = std::min<std::uint64_t>(d.skip, s.in_size - s.used);
    d.skip -= take;
    s.used += static_cast<std::size_t>(take);
    return d.skip == 0;
}

void begin_piece(lzh8_decoder& d, phase next) {
    d.at = next;
    d.have = 0;
}

void begin_tokens(lzh8_decoder& d) {
    d.fast = code_tables_build(d.tables, d.length_taken, d.displen_taken, d.size > FAST_OUTPUT_MARGIN);
    d.in.stream = nullptr;  // never read: the stage is the only block
    d.in.start = 0;
    d.in.next_read = 0;
    d.in.block = d.stage;
    d.in.before = 0;
    d.in.phantom = 0;
    d.in.in_file = 0;
    d.in.failed = false;
    d.c = bit_cursor{0, 0, false, d.stage, d.stage};
    d.at = phase::tokens;
}

// Token bits taken so far.
std::uint64_t bits_taken(const lzh8_decoder& d) {
    return 8 * (d.in.before + static_cast<std::uint64_t>(d.c.next - d.stage) + d.in.phantom) - d.c.count;
}

// Moves the cursor back to the first bit not taken: the bit buffer then
// holds only the rest of that bit's byte, which lies just before c.next,
// and no zero bits served past the staged bytes. Needs no bit taken beyond
// them.
void rewind(lzh8_decoder& d) {
    const std::uint64_t taken = bits_taken(d);
    LZH8_ASSERT(taken <= 8 * (d.in.before + static_cast<std::uint64_t>(d.c.end - d.stage)));
    d.c.next = d.stage + (taken / 8 - d.in.before);
    d.c.buffer = 0;
    d.c.count = 0;
    if (const auto bit = static_cast<std::uint32_t>(taken % 8); bit != 0) {
        d.c.buffer = std::uint64_t{*d.c.next++} << (56 + bit);
        d.c.count = 8 - bit;
    }
    d.in.phantom = 0;
    d.c.at_end = false;
}

// Moves the unread staged bytes to the front (with the byte the buffer
// still holds bits of) and stages as much of the input as fits. Rewinds
// first.
void stage_input(lzh8_decoder& d, slices& s) {
    rewind(d);
    const std::uint8_t* const keep = d.c.next - (d.c.count != 0 ? 1 : 0);
    const auto kept = static_cast<std::size_t>(d.c.end - keep);
    if (keep != d.stage) {
        std::memmove(d.stage, keep, kept);
        d.in.before += static_cast<std::uint64_t>(keep - d.stage);
        d.c.next -= keep - d.stage;
        d.c.end = d.stage + kept;
    }
    const std::size_t take = std::min(STAGE_BYTES - kept, s.in_size - s.used);
    if (take != 0) std::memcpy(d.stage + kept, s.in + s.used, take);
    d.c.end += take;
    s.used += take;
    s.staged += take;
}

// Gives back the staged bytes of this call that no bit was taken from, as
// a caller presents them again: bytes staged by earlier calls are never
// beyond the stream, since they stay only where a token needed more.
void give_back_unread(lzh8_decoder& d, slices& s) {
    rewind(d);
    const std::size_t back = std::min(static_cast<std::size_t>(d.c.end - d.c.next), s.staged);
    d.c.end -= back;
    s.used -= back;
    s.staged -= back;
}

void give_out(lzh8_decoder& d, slices& s) {
    const std::size_t n = std::min(d.fill - d.given, s.out_capacity - s.out_size);
    if (n == 0) return;
    std::memcpy(s.out + s.out_size, d.window + d.given, n);
    d.given += n;
    s.out_size += n;
}

// Keeps the last HISTORY bytes; all before them are given out.
void slide(lzh8_decoder& d) {
    const std::size_t drop = d.fill - HISTORY;
    std::memmove(d.window, d.window + drop, HISTORY);
    d.base += drop;
    d.fill = HISTORY;
    d.given = HISTORY;
}

// The one-shot decoder maps the same states to the same codes and words;
// each keeps its own switch so that a report names the decoder it came from.
bool fail_tokens(token_end state, lzh8_error& error) {
    switch (state) {
    case token_end::input_short:
        return truncated(error);
    case token_end::corrupt_length_walk:
        return lzh8::fail_check(error, LZH8_E_CORRUPT, "corrupt length table");
    case token_end::corrupt_displen_walk:
        return lzh8::fail_check(error, LZH8_E_CORRUPT, "corrupt displen table");
    case token_end::distance_before_start:
        return lzh8::fail_check(error, LZH8_E_CORRUPT, "distance beyond start of output");
    case token_end::input_failed:
    case token_end::done:
        break;
    }
    return lzh8::fail_check(error, LZH8_E_INTERNAL, "unexpected token state");
}

// All tokens decoded and given out: the stream's length is known, and so
// are the bytes of this call beyond it (given back) or its padding still to
// come (passed over as the trailer).
void end_tokens(lzh8_decoder& d, slices& s) {
    const std::uint64_t token_bytes = (bits_taken(d) + 31) / 32 * 4;
    const std::uint64_t staged = d.in.before + static_cast<std::uint64_t>(d.c.end - d.stage);
    if (staged > token_bytes) {
        const std::uint64_t excess = staged - token_bytes;
        LZH8_ASSERT(excess <= s.staged);
        const std::size_t back = static_cast<std::size_t>(std::min<std::uint64_t>(excess, s.staged));
        s.used -= back;
        d.skip = 0;
    } else {
        d.skip = token_bytes - staged;
    }
    d.at = phase::trailer;
}

// Decodes tokens into the window and gives them out, until the stream is
// decoded, the output is full or more input is needed.
bool decode_tokens(lzh8_decoder& d, slices& s, lzh8_error& error) {
    for (;;) {
        give_out(d, s);
        if (d.given < d.fill) {  // the caller's output is full
            give_back_unread(d, s);
            return true;
        }
        const std::uint64_t decoded = d.base + d.fill;
        if (decoded == d.size) {
            end_tokens(d, s);
            return true;
        }
        if (d.fill >= HISTORY + AHEAD) slide(d);
        if (d.c.end - d.c.next < static_cast<std::ptrdiff_t>(STAGE_BYTES / 2) && s.used < s.in_size) stage_input(d, s);

        std::uint8_t* const window = d.window;
        std::uint8_t* dst = window + d.fill;
        const std::uint64_t left = d.size - (d.base + d.fill);
        std::uint8_t* const limit = window + WINDOW_BYTES;
        std::uint8_t* const end = left < static_cast<std::uint64_t>(limit - dst) ? dst + left : limit;
        std::uint8_t* const soft = std::min(end, window + HISTORY + AHEAD);  // no token begins at it or after
        // Every distance reaches inside the window but in the first
        // HISTORY bytes of the stream, whose start is window[0].
        const careful_step careful{d.tables, d.in, window, end};
        const std::size_t unread = static_cast<std::size_t>(d.c.end - d.c.next);

        if (s.input_over || unread >= CAREFUL_STEP_MOST_BYTES) {
            d.c.at_end = s.input_over;
            if (s.input_over) d.in.in_file = d.in.before + static_cast<std::uint64_t>(d.c.end - d.stage);
            std::uint8_t* const stop =
                end - dst > FAST_OUTPUT_MARGIN ? std::min(soft, end - FAST_OUTPUT_MARGIN) : dst;
            while (dst < soft) {
                // After a slide dst lies HISTORY bytes on: nothing is checked.
                fast_decode_from(d.c, dst, stop, window, d.fast);
                if (dst >= soft) break;
                if (!s.input_over && d.c.end - d.c.next < static_cast<std::ptrdiff_t>(CAREFUL_STEP_MOST_BYTES)) break;
                if (const token_end state = careful.step(d.c, dst); state != token_end::done) {
                    d.fill = static_cast<std::size_t>(dst - window);
                    return fail_tokens(state, error);
                }
            }
            d.fill = static_cast<std::size_t>(dst - window);
            continue;
        }

        // Too few bytes staged for a step to be sure of its bits, and no
        // more input in this call: the step is tried on what there is, as
        // if the stream ended there, and undone if it took bits beyond it
        // (whatever it found then depends on bits not yet seen).
        LZH8_ASSERT(s.used == s.in_size);  // else the stage took more above
        const bit_cursor before = d.c;
        d.c.at_end = true;
        d.in.in_file = d.in.before + static_cast<std::uint64_t>(d.c.end - d.stage);
        const token_end state = careful.step(d.c, dst);
        if (state == token_end::input_short) {
            d.c = before;
            d.in.phantom = 0;
            return true;  // every staged byte is the stream's: the next token needs them all
        }
        if (state != token_end::done) {
            d.fill = static_cast<std::size_t>(dst - window);
            return fail_tokens(state, error);
        }
        rewind(d);
        d.fill = static_cast<std::size_t>(dst - window);
    }
}

bool advance(lzh8_decoder& d, slices& s, lzh8_error& error) {
    for (;;) {
        switch (d.at) {
        case phase::header:
            if (!gather(d, s, LZH8_SHORT_HEADER_BYTES)) return !s.input_over || truncated(error);
            {
                const std::uint32_t head = peek_32_le(d.gathered);
                if ((head & LZH8_TYPE_MASK) != LZH8_TYPE) return lzh8::fail_check(error, LZH8_E_NOT_LZH8, "not LZH8");
                d.size = head >> 8;
                if (d.size == 0) {
                    d.at = phase::long_header;
                } else {
                    begin_piece(d, phase::length_field);
                }
            }
            break;
        case phase::long_header:
            if (!gather(d, s, LZH8_LONG_HEADER_BYTES)) return !s.input_over || truncated(error);
            d.size = peek_32_le(d.gathered + LZH8_SHORT_HEADER_BYTES);
            begin_piece(d, phase::length_field);
            break;
        case phase::length_field:
            if (!gather(d, s, static_cast<std::size_t>(LZH8_LENGTH_TABLE.field_bytes)))
                return !s.input_over || truncated(error);
            d.section = (std::uint64_t{peek_16_le(d.gathered)} + 1) * 4;
            d.length_taken = entries_in_section(d.section, LZH8_LENGTH_TABLE);
            begin_piece(d, phase::length_entries);
            break;
        case phase::length_entries: {
            const std::size_t bytes = entry_bytes(d.length_taken, LZH8_LENGTH_TABLE);
            if (!gather(d, s, bytes)) return !s.input_over || truncated(error);
            unpack_entries(d.gathered, d.tables.lengths, d.length_taken, LZH8_LENGTH_TABLE);
            d.skip = d.section - static_cast<std::uint64_t>(LZH8_LENGTH_TABLE.field_bytes) - bytes;
            d.at = phase::length_rest;
            break;
        }
        case phase::length_rest:
            if (!pass_over(d, s)) return !s.input_over || truncated(error);
            begin_piece(d, phase::displen_field);
            break;
        case phase::displen_field:
            if (!gather(d, s, static_cast<std::size_t>(LZH8_DISPLEN_TABLE.field_bytes)))
                return !s.input_over || truncated(error);
            d.section = (std::uint64_t{d.gathered[0]} + 1) * 4;
            d.displen_taken = entries_in_section(d.section, LZH8_DISPLEN_TABLE);
            begin_piece(d, phase::displen_entries);
            break;
        case phase::displen_entries: {
            const std::size_t bytes = entry_bytes(d.displen_taken, LZH8_DISPLEN_TABLE);
            if (!gather(d, s, bytes)) return !s.input_over || truncated(error);
            unpack_entries(d.gathered, d.tables.displens, d.displen_taken, LZH8_DISPLEN_TABLE);
            d.skip = d.section - static_cast<std::uint64_t>(LZH8_DISPLEN_TABLE.field_bytes) - bytes;
            // A stream of decoded size 0 ends with its tables, token words
            // and all: the section's rest is all that is left of it.
            d.at = d.size == 0 ? phase::trailer : phase::displen_rest;
            break;
        }
        case phase::displen_rest:
            // Where the input ends inside the section, the tokens find no
            // byte at all: any bit they take is missing.
            if (!pass_over(d, s) && !s.input_over) return true;
            begin_tokens(d);
            break;
        case phase::tokens:
            if (!decode_tokens(d, s, error)) return false;
            if (d.at == phase::tokens) return true;
            break;
        case phase::trailer:
            if (!pass_over(d, s) && !s.input_over) return true;
            d.at = phase::done;
            break;
        case phase::done:
            return true;
        case phase::failed:
            error = d.failure;
            return false;
        }
    }
}

}  // namespace

lzh8_decoder* stream_decoder_new() {
    auto* d = static_cast<lzh8_decoder*>(std::malloc(sizeof(lzh8_decoder)));
    if (d != nullptr) stream_decoder_reset(*d);
    return d;
}

void stream_decoder_reset(lzh8_decoder& d) {
    d.at = phase::header;
    lzh8::clear_error(d.failure);
    d.have = 0;
    d.size = 0;
    d.skip = 0;
    d.base = 0;
    d.fill = 0;
    d.given = 0;
}

void stream_decoder_free(lzh8_decoder* d) { std::free(d); }

bool stream_decoder_run(lzh8_decoder& d, const std::uint8_t* in, std::size_t in_size, bool input_over,
                        std::size_t& in_used, std::uint8_t* out, std::size_t out_capacity, std::size_t& out_size,
                        lzh8_error& error) {
    slices s{in, in_size, 0, out, out_capacity, 0, input_over, 0};
    const bool ok = advance(d, s, error);
    in_used = s.used;
    out_size = s.out_size;
    if (!ok && d.at != phase::failed) {
        d.failure = error;
        d.at = phase::failed;
    }
    return ok;
}

bool stream_decoder_finished(const lzh8_decoder& d) { return d.at == phase::done; }

std::size_t stream_decoder_bytes() { return sizeof(lzh8_decoder); }
