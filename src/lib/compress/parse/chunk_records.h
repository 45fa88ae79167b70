// The tokens of one chunk of the threaded parse, as its producer writes
// them and the other threads read them.
//
// Back-references are kept as they are; a stretch of literals is one record
// of kind LITERAL_RUN with the stretch's length in its distance field (the
// bytes are the input's), so that incompressible input costs a few bytes a
// chunk instead of some per byte. Records live in blocks that are allocated
// as the chunk grows and never move, so a reader may walk the records before
// the count its writer has published while the writer goes on appending.
//
// Nothing here synchronizes: the threaded parse publishes how many records
// are final (closed) and where its parse stands, and readers only read up
// to what it published.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/common/lzh8_format.h"
#include "lib/compress/lzss_token.h"

inline constexpr std::uint8_t LITERAL_RUN = 2;
inline constexpr std::int32_t LITERAL_RUN_MAX = 0xFFFF;
// A block takes 16 KiB, four pages, which the system hands out whole.
inline constexpr std::size_t RECORD_BLOCK_BYTES = 16384;
inline constexpr std::int32_t RECORDS_PER_BLOCK = 4094;

struct record_block {
    record_block* next;
    lzss_token records[RECORDS_PER_BLOCK];
};
static_assert(sizeof(record_block) <= RECORD_BLOCK_BYTES);

// Input bytes that a record stands for.
inline std::int32_t record_span(const lzss_token& r) {
    return r.kind == LITERAL_RUN ? r.distance : r.value + LZH8_MIN_MATCH;
}

// Appends a chunk's tokens to its records. A literal joins the open run
// (up to LITERAL_RUN_MAX); anything else closes it.
struct record_writer {
    record_block* head = nullptr;  // the first block; fixed once set
    record_block* last = nullptr;
    std::int32_t count = 0;        // records written, an open run included
    bool run_open = false;

    // Records that no later append changes: all but an open run.
    std::int32_t closed() const { return run_open ? count - 1 : count; }
    // Appends a token; false, with nothing changed, when a new block cannot
    // be had.
    bool append(const lzss_token& token);
    // Closes the open run, if any.
    void close_run() { run_open = false; }
};

// Frees every block from `head` on.
void release_records(record_block* head);

// Reads a chunk's records in order. The first block is looked up at the
// first read, since the writer names it only with its first record.
struct record_cursor {
    record_block* const* head = nullptr;  // where the writer names its first block
    const record_block* block = nullptr;  // the block last read from
    std::int32_t block_first = 0;         // index of block's first record
    std::int32_t index = 0;               // records passed
    std::int32_t pos = 0;                 // input position where record `index` starts

    void open(record_block* const* first_block, std::int32_t entry) {
        head = first_block;
        block = nullptr;
        block_first = 0;
        index = 0;
        pos = entry;
    }
    // Record `index`; only for an index below the closed count the writer
    // published, which makes every block up to it visible.
    const lzss_token& record() {
        if (block == nullptr) block = *head;
        while (index - block_first >= RECORDS_PER_BLOCK) {
            block = block->next;
            block_first += RECORDS_PER_BLOCK;
        }
        return block->records[index - block_first];
    }
    void step() {
        pos += record_span(record());
        ++index;
    }
};
