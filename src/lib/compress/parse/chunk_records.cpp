/*
 * Packs a chunk's tokens into a linked list of fixed-size blocks that grows only at its tail.
 */
#include "lib/compress/parse/chunk_records.h"

#include "lib/platform/large_buffer.h"

bool record_writer::append(const lzss_token& token) {
    if (token.kind == 0 && run_open) {
        lzss_token& run = last->records[(count - 1) % RECORDS_PER_BLOCK];
        // A run of 65535 fills the 16-bit field; the next literal starts another record of length
        // 1.
        if (run.distance < LITERAL_RUN_MAX) {
            ++run.distance;
            return true;
        }
    }
    // Holds with no block yet or a full last one: at count 4094 the record goes to index 0 of a
    // fresh block.
    if (count % RECORDS_PER_BLOCK == 0) {
        auto* fresh = static_cast<record_block*>(allocate_thread_block(RECORD_BLOCK_BYTES));
        if (fresh == nullptr) return false;
        fresh->next = nullptr;
        if (last == nullptr)
            head = fresh;
        else
            last->next = fresh;
        last = fresh;
    }
    last->records[count % RECORDS_PER_BLOCK] = token.kind == 0 ? lzss_token{LITERAL_RUN, 0, 1} : token;
    ++count;
    run_open = token.kind == 0;
    return true;
}

void release_records(record_block* head) {
    while (head != nullptr) {
        // Read first, since the link goes with the block.
        record_block* next = head->next;
        release_thread_block(head, RECORD_BLOCK_BYTES);
        head = next;
    }
}
