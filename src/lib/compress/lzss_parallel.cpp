#include "lib/compress/lzss_parallel.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/compress/match_search.h"
#include "lib/compress/token_parse.h"
#include "lib/compress/variant.h"

LZH8_VARIANT_BEGIN

namespace {

// A chunk's tokens are kept as records: back-references as they are, and a
// stretch of literals as one record of this kind with the count in its
// distance field (the bytes are the input's), so that incompressible input
// costs a few bytes per chunk instead of 4 per byte.
constexpr std::uint8_t LITERAL_RUN = 2;
constexpr std::int32_t MAX_RUN = 0xFFFF;
constexpr std::int32_t RECORDS_PER_BLOCK = 4096;

struct record_block {
    record_block* next;
    lzss_token records[RECORDS_PER_BLOCK];
};

std::int32_t record_span(const lzss_token& r) {
    if (r.kind == LITERAL_RUN) return r.distance;
    return r.value + LZH8_MIN_MATCH;
}

enum : int { UNKNOWN = 0, TRUE_PARSE = 1, SUPERSEDED = 2 };

// One cache line per chunk: its producer stores to it at every token.
struct alignas(64) chunk_state {
    std::int32_t start = 0;  // the chunk's range
    std::int32_t end = 0;
    std::atomic<bool> claimed{false};
    // TRUE_PARSE once its parse is known to lie on the true parse (chunk 0,
    // or a chunk that a parse on the true parse met or took over);
    // SUPERSEDED once the true parse passed its range without meeting it.
    std::atomic<int> status{UNKNOWN};
    // Where its records start: the range's start, or where the parse that
    // took the chunk over stood; -1 until its claimer has stored it (after
    // `reached`, with release).
    std::atomic<std::int32_t> entry{-1};
    // Published by the producer: records closed, then the position after
    // its last token, both with release.
    std::atomic<std::int32_t> closed{0};
    std::atomic<std::int32_t> reached{0};
    std::atomic<bool> done{false};
    // Valid once done: where its parse met the parse of chunk meet_chunk
    // (-1: it reached the end of the input, or stopped off the true parse).
    std::int32_t meet_pos = 0;
    std::int32_t meet_chunk = -1;
    record_block* head = nullptr;  // written before the first record is closed
};

// Reads the closed records of one chunk in order.
struct record_cursor {
    const chunk_state* chunk = nullptr;
    const record_block* block = nullptr;
    std::int32_t block_number = -1;  // of `block`
    std::int32_t index = 0;          // records passed
    std::int32_t pos = -1;           // where record `index` starts; -1 until the entry is known

    void open(const chunk_state& c) {
        chunk = &c;
        block = nullptr;
        block_number = -1;
        index = 0;
        pos = -1;
    }
    // Whether the chunk's entry is known (then pos is valid).
    bool ready() {
        if (pos < 0) pos = chunk->entry.load(std::memory_order_acquire);
        return pos >= 0;
    }
    // Only for index < closed, which makes the blocks up to it visible.
    const lzss_token& record() {
        if (block == nullptr) {
            block = chunk->head;
            block_number = 0;
        }
        while (block_number < index / RECORDS_PER_BLOCK) {
            block = block->next;
            ++block_number;
        }
        return block->records[index % RECORDS_PER_BLOCK];
    }
    void step(std::int32_t span) {
        pos += span;
        ++index;
    }
};

enum class boundary { yes, no, wait };

// Whether the chunk's parse has a token starting at x.
boundary boundary_at(record_cursor& cursor, std::int32_t x) {
    if (!cursor.ready()) return boundary::wait;
    if (x < cursor.pos) return boundary::no;
    // `reached` first: every back-reference emitted before it is closed by
    // then, so what lies between the closed records and `reached` is literals.
    const std::int32_t reached = cursor.chunk->reached.load(std::memory_order_acquire);
    const std::int32_t closed = cursor.chunk->closed.load(std::memory_order_acquire);
    while (cursor.index < closed) {
        const lzss_token& r = cursor.record();
        const std::int32_t span = record_span(r);
        if (x < cursor.pos + span) return r.kind == LITERAL_RUN || x == cursor.pos ? boundary::yes : boundary::no;
        cursor.step(span);
    }
    if (x < reached) return boundary::yes;
    if (cursor.chunk->done.load(std::memory_order_acquire)) {
        // Stopped: a last look, since records may have closed meanwhile.
        const std::int32_t final_closed = cursor.chunk->closed.load(std::memory_order_acquire);
        if (cursor.index < final_closed) return boundary_at(cursor, x);
        return boundary::no;
    }
    // Its parse stands at x, or has not got there yet.
    return x == reached ? boundary::yes : boundary::wait;
}

struct shared_state {
    const std::uint8_t* input = nullptr;
    std::int32_t n = 0;
    std::int32_t chunk_count = 0;
    std::int32_t in_flight = 0;  // chunks a worker may claim ahead of the assembly
    std::vector<chunk_state> chunks;
    std::atomic<std::int32_t> assembling{0};  // the chunk the assembly reads
    std::atomic<bool> stop{false};            // set on any failure
    std::atomic<bool> out_of_memory{false};
    std::mutex lock;
    std::condition_variable changed;
    std::int32_t next_claim = 0;  // under lock

    explicit shared_state(std::int32_t count) : chunks(static_cast<std::size_t>(count)) {}

    chunk_state& chunk(std::int32_t k) { return chunks[static_cast<std::size_t>(k)]; }
    void notify() {
        { std::lock_guard<std::mutex> hold(lock); }
        changed.notify_all();
    }
    void pause() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::microseconds(100));
    }
};

// Marks chunk k as lying on the true parse, and with it every chunk that
// the parses from k on already met.
void mark_true(shared_state& shared, std::int32_t k) {
    while (k >= 0) {
        chunk_state& c = shared.chunk(k);
        int unknown = UNKNOWN;
        c.status.compare_exchange_strong(unknown, TRUE_PARSE);
        // Seen done here, or it sees the new status when it finishes.
        if (!c.done.load()) break;
        k = c.meet_chunk;
    }
    shared.notify();
}

// Appends a producer's tokens to its chunk's records.
struct record_writer {
    shared_state& shared;
    chunk_state* chunk;
    record_block* block = nullptr;
    std::int32_t count = 0;  // records written, the open literal run included
    bool run_open = false;

    bool add(const lzss_token& r) {
        if (count % RECORDS_PER_BLOCK == 0) {
            auto* fresh = static_cast<record_block*>(std::malloc(sizeof(record_block)));
            if (fresh == nullptr) {
                shared.out_of_memory.store(true);
                shared.stop.store(true);
                return false;
            }
            fresh->next = nullptr;
            if (block == nullptr)
                chunk->head = fresh;
            else
                block->next = fresh;
            block = fresh;
        }
        block->records[count % RECORDS_PER_BLOCK] = r;
        ++count;
        return true;
    }
    void close_run() {
        if (!run_open) return;
        run_open = false;
        chunk->closed.store(count, std::memory_order_release);
    }
    // Records a token that ends at `after`.
    bool emit(const lzss_token& token, std::int32_t after) {
        if (token.kind == 0) {
            if (run_open && block->records[(count - 1) % RECORDS_PER_BLOCK].distance < MAX_RUN) {
                ++block->records[(count - 1) % RECORDS_PER_BLOCK].distance;
            } else {
                close_run();
                if (!add({LITERAL_RUN, 0, 1})) return false;
                run_open = true;
            }
        } else {
            close_run();
            if (!add(token)) return false;
            chunk->closed.store(count, std::memory_order_release);
        }
        chunk->reached.store(after, std::memory_order_release);
        return true;
    }
    void finish(std::int32_t meet_pos, std::int32_t meet_chunk) {
        close_run();
        chunk->meet_pos = meet_pos;
        chunk->meet_chunk = meet_chunk;
        chunk->done.store(true);
        if (meet_chunk >= 0 && chunk->status.load() == TRUE_PARSE) mark_true(shared, meet_chunk);
        shared.notify();
    }
};

// Parses chunk c (claimed by the caller) and on past its end until its
// parse meets a later chunk's parse or takes over a chunk nobody claimed,
// which it then parses the same way. Past the next chunk's range only the
// true parse goes on; any other parse waits there to learn whether it is
// the true one.
void produce(shared_state& shared, match_search& search, std::int32_t c) {
    const std::int32_t n = shared.n;
    chunk_state* chunk = &shared.chunk(c);
    std::int32_t pos = chunk->start;
    chunk->reached.store(pos, std::memory_order_relaxed);
    chunk->entry.store(pos, std::memory_order_release);
    const std::int32_t warm = pos - LZSS_WINDOW > 0 ? pos - LZSS_WINDOW : 0;
    match_search_start(search, shared.input, n, warm);
    match_search_skip_to(search, pos);
    for (;;) {
        record_writer out{shared, chunk};
        while (pos < chunk->end) {
            if (shared.stop.load(std::memory_order_relaxed) ||
                chunk->status.load(std::memory_order_relaxed) == SUPERSEDED) {
                out.finish(pos, -1);
                return;
            }
            lzss_token token;
            const std::int32_t after = pos + parse_token(search, pos, token);
            if (!out.emit(token, after)) {
                out.finish(pos, -1);
                return;
            }
            pos = after;
        }
        out.close_run();
        std::int32_t k = c + 1;
        record_cursor cursor;
        bool cursor_open = false;
        bool taken_over = false;
        while (!taken_over) {
            const int status = chunk->status.load();
            if (pos >= n || shared.stop.load(std::memory_order_relaxed) || status == SUPERSEDED) {
                out.finish(pos, -1);
                return;
            }
            chunk_state& next = shared.chunk(k);
            if (pos >= next.end) {
                if (status != TRUE_PARSE) {
                    shared.pause();
                    continue;
                }
                // The true parse passed it without a common boundary (or,
                // unclaimed, jumped over all of it in one token).
                int unknown = UNKNOWN;
                next.status.compare_exchange_strong(unknown, SUPERSEDED);
                bool unclaimed = false;
                if (next.claimed.compare_exchange_strong(unclaimed, true)) {
                    next.entry.store(next.start, std::memory_order_release);
                    next.done.store(true);
                }
                shared.notify();
                ++k;
                cursor_open = false;
                continue;
            }
            bool unclaimed = false;
            if (next.claimed.compare_exchange_strong(unclaimed, true)) {
                next.reached.store(pos, std::memory_order_relaxed);
                next.entry.store(pos, std::memory_order_release);
                out.finish(pos, k);
                chunk = &next;
                c = k;
                taken_over = true;
                continue;
            }
            if (!cursor_open) {
                cursor.open(next);
                cursor_open = true;
            }
            const boundary b = boundary_at(cursor, pos);
            if (b == boundary::yes) {
                out.finish(pos, k);
                return;
            }
            if (b == boundary::wait) {
                std::this_thread::yield();
                continue;
            }
            lzss_token token;
            const std::int32_t after = pos + parse_token(search, pos, token);
            if (!out.emit(token, after)) {
                out.finish(pos, -1);
                return;
            }
            pos = after;
        }
    }
}

void worker(shared_state& shared, match_search* search) {
    for (;;) {
        std::int32_t c = -1;
        {
            std::unique_lock<std::mutex> hold(shared.lock);
            while (c < 0) {
                while (shared.next_claim < shared.chunk_count && shared.chunk(shared.next_claim).claimed.load())
                    ++shared.next_claim;
                if (shared.next_claim >= shared.chunk_count || shared.stop.load()) return;
                if (shared.next_claim >= shared.assembling.load() + shared.in_flight) {
                    shared.changed.wait_for(hold, std::chrono::milliseconds(1));
                    continue;
                }
                bool unclaimed = false;
                if (shared.chunk(shared.next_claim).claimed.compare_exchange_strong(unclaimed, true))
                    c = shared.next_claim++;
            }
        }
        produce(shared, *search, c);
    }
}

void release_blocks(chunk_state& chunk) {
    for (record_block* b = chunk.head; b != nullptr;) {
        record_block* next = b->next;
        std::free(b);
        b = next;
    }
    chunk.head = nullptr;
}

// The true parse's tokens in order, from the chunks' records, starting with
// chunk 0 and going on at each meeting point in the chunk met. Returns false
// with errno set when the token array cannot grow.
bool assemble(shared_state& shared, token_sink& sink) {
    const std::uint8_t* const input = shared.input;
    std::int32_t current = 0;
    std::int32_t pos = 0;  // the true parse's position: everything before it is appended
    record_cursor cursor;
    cursor.open(shared.chunk(0));
    for (;;) {
        chunk_state& chunk = shared.chunk(current);
        const bool done = chunk.done.load();
        if (!cursor.ready()) {
            shared.pause();
            continue;
        }
        const std::int32_t closed = chunk.closed.load(std::memory_order_acquire);
        while (cursor.index < closed) {
            const lzss_token& r = cursor.record();
            const std::int32_t span = record_span(r);
            if (cursor.pos + span > pos) {
                if (r.kind == LITERAL_RUN) {
                    // A chunk met inside a stretch of literals goes on there.
                    for (std::int32_t p = cursor.pos > pos ? cursor.pos : pos; p < cursor.pos + span; ++p)
                        if (!sink_append(sink, p, lzss_token{0, input[p], 0})) return false;
                } else if (!sink_append(sink, cursor.pos, r)) {
                    return false;
                }
                pos = cursor.pos + span;
            }
            cursor.step(span);
        }
        if (shared.stop.load()) return true;
        if (!done || cursor.index < chunk.closed.load(std::memory_order_acquire)) {
            shared.pause();
            continue;
        }
        const std::int32_t next = chunk.meet_chunk;
        if (next < 0) return true;
        // Every parse that could still read the records of the chunks passed
        // is one of theirs; once they are all done, the records can go.
        for (std::int32_t k = current + 1; k < next; ++k)
            while (!shared.chunk(k).done.load() && !shared.stop.load()) shared.pause();
        for (std::int32_t k = current; k < next; ++k) release_blocks(shared.chunk(k));
        current = next;
        cursor.open(shared.chunk(current));
        shared.assembling.store(current);
        shared.notify();
    }
}

}  // namespace

lzss_threaded_result lzss_parse_threaded(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                                         std::int32_t& count, lzss_plan plan, const lzss_progress& progress) {
    const std::int32_t n = length;
    const std::int64_t chunk_bytes = plan.chunk < 1 ? 1 : plan.chunk;
    const auto chunk_count = static_cast<std::int32_t>((n + chunk_bytes - 1) / chunk_bytes);
    shared_state shared(chunk_count);
    shared.input = input;
    shared.n = n;
    shared.chunk_count = chunk_count;
    shared.in_flight = 2 * plan.workers;
    for (std::int32_t k = 0; k < chunk_count; ++k) {
        chunk_state& c = shared.chunk(k);
        c.start = static_cast<std::int32_t>(k * chunk_bytes);
        const std::int64_t end = (k + 1) * chunk_bytes;
        c.end = end < n ? static_cast<std::int32_t>(end) : n;
    }
    shared.chunk(0).status.store(TRUE_PARSE);

    // The array for every token the input can have (one a byte) is taken
    // before any worker: threads that start take the address space left,
    // and a token array that has to grow after them may find none. Its
    // pages are touched only as tokens arrive. Where it cannot be had, the
    // array grows as usual. A 32-bit process reserves at most 64 MiB so: its
    // whole address space may be needed by the stages after the parse.
    constexpr std::int32_t NARROW_RESERVE = std::int32_t{1} << 24;
    token_sink sink = make_sink(tokens, count, n, progress);
    sink_reserve(sink, sizeof(void*) >= 8 || n <= NARROW_RESERVE ? n : NARROW_RESERVE);

    std::vector<match_search*> searches;
    std::vector<std::thread> threads;
    for (std::int32_t w = 0; w < plan.workers; ++w) {
        auto* search = static_cast<match_search*>(std::malloc(sizeof(match_search)));
        if (search == nullptr) break;
        // A thread that cannot start (thread or memory limits) costs only
        // speed: the others, or the calling thread alone, do its part.
        try {
            threads.emplace_back(worker, std::ref(shared), search);
        } catch (const std::system_error&) {
            std::free(search);
            break;
        } catch (const std::bad_alloc&) {
            std::free(search);
            break;
        }
        searches.push_back(search);
    }
    if (threads.empty()) {
        // The sequential parse grows its own array from nothing.
        std::free(tokens);
        tokens = nullptr;
        return lzss_threaded_result::no_thread;
    }

    const bool appended = assemble(shared, sink);
    const int saved_errno = errno;
    // The parses still running (past the end of the true parse, or off it)
    // are of no more use.
    shared.stop.store(true);
    shared.notify();
    for (std::thread& t : threads) t.join();
    for (match_search* s : searches) std::free(s);
    for (chunk_state& c : shared.chunks) release_blocks(c);
    errno = saved_errno;
    if (!appended) return lzss_threaded_result::cannot_grow;
    if (shared.out_of_memory.load()) return lzss_threaded_result::out_of_memory;
    return lzss_threaded_result::done;
}

LZH8_VARIANT_END
