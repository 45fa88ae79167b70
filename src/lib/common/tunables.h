// Every build-time parameter of the codec that trades speed, memory or
// reach, each with what it bounds, and the relations between them as
// static assertions: change one, and the build says what else must change.
// Measurements cited are in bench/RESULTS.md unless said otherwise.
//
// The sizes of the match search's own structures follow from the window of
// each form and live with them: the bucket counts and the window slots of
// the hash chains in lib/compress/parse/hash_chains.h, the rank blocks of
// the suffix guard in lib/compress/parse/suffix_guard.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/common/lzh8_format.h"

// ---- Decoder -----------------------------------------------------------------

// Root path widths of the lookups: long enough that nearly every code of a
// real stream resolves in one step, short enough to stay in L1 (2^11 and 2^8
// entries). An entry keeps the bits of a literal's code in 4 bits, and the
// distance lookup is indexed by the next 8 bits.
inline constexpr std::uint32_t LENGTH_ROOT_BITS = 11;
inline constexpr std::uint32_t DISPLEN_ROOT_BITS = 8;
static_assert(LENGTH_ROOT_BITS <= 15, "literal entries hold their code's width in 4 bits");
// decode_table.h sizes its arrays from these and ties the displen root to
// the distance lookup's width.

// A literal table's codes are guessed all to have one width (a loop with no
// table walk per literal, for incompressible data) when entries of one
// literal of that width cover at least this many eighths of its root
// paths, so that on such data about one guess in eight or fewer fails.
inline constexpr std::uint32_t GUESS_SHARE_EIGHTHS = 7;

// The input block: the decoder's whole memory of its input. 64 KiB stays in
// L2; 32, 64 and 128 KiB measured within noise of each other.
inline constexpr std::size_t BIT_INPUT_BLOCK_BYTES = std::size_t{1} << 16;

// Room that a copy of the fast loop may write past the end of a token:
// copy_match_far's first 32 bytes go unconditionally, and so do a token's,
// which then moves on 16 bytes at a time: at most 31 bytes past its end.
inline constexpr std::uint32_t FAR_COPY_REACH = 32;

// Room a fast pass needs ahead in the input block: at most three refills
// (one after each of its two tokens that takes the general route, one at
// its end), each moving on by at most 7 bytes, and the last one loading 8.
inline constexpr std::ptrdiff_t FAST_INPUT_MARGIN = 32;
static_assert(FAST_INPUT_MARGIN >= 3 * 7 + 8, "three refills of a pass must stay inside the block");
static_assert(BIT_INPUT_BLOCK_BYTES > static_cast<std::size_t>(FAST_INPUT_MARGIN));

// Room a fast pass needs ahead in the output: two tokens of up to 258 bytes
// each (a literal token writes 32 bytes, no more than a short match), the second
// with its copy's overrun; or, in the loop of guessed literals, up to 6
// literals and one whole match. The fast loop stops this far before the
// end and so never writes past the decoded size; the careful step copies
// the last bytes exactly.
inline constexpr std::ptrdiff_t FAST_OUTPUT_MARGIN = 2 * LZH8_MAX_MATCH + FAR_COPY_REACH;
static_assert(FAST_OUTPUT_MARGIN >= 6 + LZH8_MAX_MATCH + FAR_COPY_REACH, "a pass of guessed literals");

// How far ahead of the decoder the output's pages are made present, in one
// call each time: the faults of the first stores to 1 MiB of fresh pages
// took 0.72 ms on the machine of bench/RESULTS.md, as long as decoding 1 MiB of text, and the same pages
// made present in one call 0.50 ms. A stream that fails leaves at most this
// much more memory touched than it decoded.
inline constexpr std::size_t PREFAULT_BYTES = std::size_t{1} << 18;

// ---- Threads ------------------------------------------------------------------

// Threads of one compression at most, whatever the CPUs: the parse's workers
// and the token writer's pool alike.
inline constexpr std::int32_t MOST_THREADS = 16;

// ---- Compressor parse ---------------------------------------------------------

// Worker threads of one parse at most. Each holds its own search structures
// (the hash chains: 0.94 MiB in the strict form, 1.1 MiB in the nonstrict
// one; the suffix guard's segment only while one is open): this many keep
// the chains within 20 MiB at any core count.
inline constexpr std::int32_t LZSS_MAX_WORKERS = MOST_THREADS;

// Chunks a worker may claim beyond one per worker ahead of the chunk being
// assembled. The records of the chunks in flight are memory on top of the
// token stream, so the lead is kept short; two let a worker that finished
// early go on while a slower chunk ahead of it completes.
inline constexpr std::int32_t LZSS_CHUNKS_AHEAD = 2;

// A chunk's parse first takes the window before it into its chains (a few
// nanoseconds a position) and meets the parse before it at its start.
// Chunks of at least this many windows: smaller ones (one or two windows,
// two to eight chunks a worker) took as long or longer on the corpora at 4
// and 15 CPUs.
inline constexpr std::int64_t LZSS_MIN_CHUNK_WINDOWS = 3;
// Chunks of at most 1 MiB: larger ones leave CPUs idle at the end of the
// input while the last chunks finish, and at 1 MiB the warm-up is already
// only 3 % (strict form) or 6 % (nonstrict form) of a chunk's work.
inline constexpr std::int64_t LZSS_MAX_CHUNK_BYTES = std::int64_t{1} << 20;

// The match search's budget: chain steps each position earns, and the most
// it may save, before the queries go to the suffix guard for a segment of
// this many windows. A step costs 2 ns on text and up to 5 where the chain
// jumps about the window (few distinct bytes), and the guard 45 to 90 ns a
// position: 16 steps keep every file of the corpora on the chains in both
// forms and hold inputs that stay just under the switch (short pieces of two
// letters between random bytes) within 90 ns a position (match_search.md).
inline constexpr std::int32_t LZSS_GUARD_STEPS_PER_POSITION = 16;
inline constexpr std::int32_t LZSS_GUARD_BURST = 16 * 4096;
inline constexpr std::int32_t LZSS_GUARD_SEGMENT_WINDOWS = 4;

// The memory the guards of a threaded parse may hold together: this much
// and one byte for every LZSS_GUARD_MEMORY_INPUT_SHARE bytes of input, and
// always one guard's (3.3 MiB in the strict form, 6.5 MiB in the nonstrict
// one, while it sorts). A worker that finds too little left searches with
// the chains alone until the saving runs out again: slower, the same
// tokens, and the memory of the parse bounded by the input rather than by
// the threads.
inline constexpr std::int64_t LZSS_GUARD_MEMORY = std::int64_t{4} << 20;
inline constexpr std::int64_t LZSS_GUARD_MEMORY_INPUT_SHARE = 4;

// Chain queries over which the search chooses its keys, and how rare (one
// in this many) answers of 4 or more must have been in the last block for
// the three-byte chain alone to answer the next: on incompressible data a
// walk then reads one chain instead of two.
inline constexpr std::int32_t LZSS_KEY_BLOCK = 4096;
inline constexpr std::int32_t LZSS_KEY_BLOCK_RARE = 16;

// A parse that may use threads starts on the calling thread, and looks at
// its speed after every block of this many positions: once the rest of the
// input would take it longer than LZSS_PROBE_THREADS_AFTER_NS at the best
// speed of the last LZSS_PROBE_BLOCKS blocks, the threads take over from
// there. The first three blocks of the corpus's files decide it (8192
// positions of HTML take 0.1 ms); long runs, where the chunks' parses never
// meet and threads would only add their start and their memory, stay on
// the calling thread (a run of zeros is parsed at 0.6 ns a position).
inline constexpr std::int32_t LZSS_PROBE_BLOCK = 8192;
// Only an input whose first bytes lie in runs for the most part is probed:
// the probe cost the corpus's files 3 % of their time on 4 and 15 CPUs
// (the calling thread's structures, three blocks before the threads).
inline constexpr std::int32_t LZSS_PROBE_SAMPLE = 65536;
inline constexpr std::int32_t LZSS_PROBE_BLOCKS = 3;
inline constexpr double LZSS_PROBE_THREADS_AFTER_NS = 4e6;

// A 32-bit process reserves at most this much token stream before the
// threads of a parse start (they take address space, and a stream that has
// to grow after them may find none left); its whole address space may be
// needed by the stages after the parse, so not more.
inline constexpr std::size_t NARROW_TOKEN_RESERVE = std::size_t{64} << 20;

// ---- Compressor output -------------------------------------------------------

// The token bits packed on several threads go to the output sink in windows
// of this many bytes: memory beside the tokens, while the threads wait for
// each window's hand-over.
inline constexpr std::size_t TOKEN_WINDOW_BYTES = std::size_t{4} << 20;

// Bytes the output sink collects before one write: large enough that system
// calls vanish from the profile. Whole words, and room for a whole table
// section (289 + 6 words), whose length field is written back while the
// section is still collected.
inline constexpr std::size_t OUTPUT_BLOCK_BYTES = 128 * 1024;
static_assert(OUTPUT_BLOCK_BYTES % 4 == 0);
static_assert(OUTPUT_BLOCK_BYTES >= 4 * LZH8_LARGEST_LENGTH_SECTION_WORDS,
              "a length table section is collected whole");
