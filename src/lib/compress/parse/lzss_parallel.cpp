#include "lib/compress/parse/lzss_parallel.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "lib/common/assert.h"
#include "lib/platform/large_buffer.h"
#include "lib/common/task_pool.h"
#include "lib/common/tunables.h"
#include "lib/compress/parse/chunk_records.h"
#include "lib/compress/parse/handover.h"
#include "lib/compress/parse/match_search.h"
#include "lib/compress/parse/suffix_guard.h"
#include "lib/compress/parse/token_parse.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

namespace {

// One cache line per chunk: its producer stores to it at every token.
struct alignas(64) chunk_state {
    std::int32_t start = 0;  // the chunk's range
    std::int32_t end = 0;
    std::atomic<bool> claimed{false};
    std::atomic<int> status{UNKNOWN};
    // Where its records start: the range's start, or where the parse that
    // took the chunk over stood; -1 until its claimer has stored it (after
    // `reached`, with release).
    std::atomic<std::int32_t> entry{-1};
    // Published by the producer, both with release: records closed, then
    // the position after its last token.
    std::atomic<std::int32_t> closed{0};
    std::atomic<std::int32_t> reached{0};
    // Set with release once the producer stopped; meet_pos and meet_chunk
    // are valid from then on: where its parse met the parse of meet_chunk
    // (-1: it reached the end of the input, or stopped off the true parse).
    std::atomic<bool> done{false};
    std::int32_t meet_pos = 0;
    std::int32_t meet_chunk = -1;
    // Written by the producer alone; others read the blocks below `closed`.
    record_writer records;
};

struct shared_state {
    const std::uint8_t* input = nullptr;
    std::int32_t n = 0;
    chunk_state* chunks = nullptr;
    std::int32_t chunk_count = 0;
    std::int32_t in_flight = 0;               // chunks a worker may claim ahead of the assembly
    search_plan search;
    std::atomic<std::int64_t> guard_memory{0};  // bytes the workers' guards may still take
    std::atomic<std::int32_t> assembling{0};  // the chunk the assembly reads
    std::atomic<bool> stop{false};            // everyone stops: the assembly ended, or a worker could not go on
    std::atomic<bool> failed{false};          // a worker could not go on (memory)
    std::mutex lock;
    std::condition_variable changed;
    std::int32_t next_claim = 0;  // under lock

    chunk_state& chunk(std::int32_t k) { return chunks[k]; }
    // Wakes every waiting thread. A lock that cannot be taken (it never
    // happens in practice) only delays them: every wait ends by itself.
    void notify() noexcept {
        try {
            { std::lock_guard<std::mutex> hold(lock); }
            changed.notify_all();
        } catch (...) {
        }
    }
    // Waits a little, or until woken. Never throws: without the lock it
    // only yields.
    void pause() noexcept {
        try {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait_for(hold, std::chrono::microseconds(100));
        } catch (...) {
            std::this_thread::yield();
        }
    }
    void fail() noexcept {
        failed.store(true);
        stop.store(true);
        notify();
    }
};

// Marks chunk k as lying on the true parse, and with it every chunk that the
// parses from k on already met.
void mark_true(shared_state& shared, std::int32_t k) {
    while (k >= 0) {
        chunk_state& c = shared.chunk(k);
        no_handover_hooks hooks;
        // Seen done here, or it sees the new status when it finishes
        // (handover.h).
        const bool done = mark_exchange_status_load_done(c.status, c.done, hooks);
        LZH8_ASSERT(c.status.load() == TRUE_PARSE);
        if (!done) break;
        k = c.meet_chunk;
    }
    shared.notify();
}

enum class boundary { yes, no, wait };

// Whether the parse of the chunk that `cursor` reads has a token starting at
// x, as far as its producer has published.
boundary boundary_at(const chunk_state& chunk, record_cursor& cursor, std::int32_t x) {
    if (x < cursor.pos) return boundary::no;
    // `reached` first: every back-reference emitted before it is closed by
    // then, so what lies between the closed records and `reached` is
    // literals (handover.h).
    no_handover_hooks hooks;
    const progress seen = read_progress(chunk.reached, chunk.closed, hooks);
    const std::int32_t reached = seen.reached;
    const std::int32_t closed = seen.closed;
    while (cursor.index < closed) {
        const lzss_token& r = cursor.record();
        const std::int32_t span = record_span(r);
        if (x < cursor.pos + span) return r.kind == LITERAL_RUN || x == cursor.pos ? boundary::yes : boundary::no;
        cursor.step();
    }
    // A record closed after `reached` was read may lead the cursor past it;
    // x then lies beyond what was published, and the answer waits.
    if (x < reached) return boundary::yes;
    if (chunk.done.load(std::memory_order_acquire)) {
        // Stopped: a last look, since records may have closed meanwhile.
        if (cursor.index < chunk.closed.load(std::memory_order_acquire)) return boundary_at(chunk, cursor, x);
        return boundary::no;
    }
    // Its parse stands at x, or has not got there yet.
    return x == reached ? boundary::yes : boundary::wait;
}

// One worker's parse: the chunk it claimed, and on past its end until it
// meets a later chunk's parse or takes over a chunk nobody claimed, which it
// then parses the same way. Past the next chunk's range only the true parse
// goes on; any other parse waits there to learn whether it is the true one.
class producer {
public:
    producer(shared_state& shared, match_search& search) : shared_(shared), search_(search) {
        match_search_init(search_);
        match_search_share_guard_memory(search_, &shared_.guard_memory);
    }

    // The chunk's parse; the guard's memory is given back after each.
    void run(std::int32_t c) {
        parse(c);
        match_search_finish(search_);
    }

private:
    void parse(std::int32_t c) {
        begin(c);
        for (;;) {
            if (must_stop()) return finish(pos_, -1);
            switch (state_) {
            case state::own_range:
                if (pos_ < chunk_->end) {
                    if (!step()) return finish(pos_, -1);
                } else {
                    publish_closed();
                    seek(c_ + 1);
                }
                break;
            case state::seeking_meet:
                if (seek_meet()) return;
                break;
            }
        }
    }

    enum class state { own_range, seeking_meet };

    shared_state& shared_;
    match_search& search_;
    chunk_state* chunk_ = nullptr;  // the chunk whose records this parse writes
    std::int32_t c_ = 0;            // its index
    std::int32_t pos_ = 0;          // where the parse stands: a token boundary
    state state_ = state::own_range;
    std::int32_t next_ = 0;         // while seeking: the chunk whose parse it may meet
    record_cursor cursor_;          // over next_'s records
    bool cursor_open_ = false;

    void begin(std::int32_t c) {
        c_ = c;
        chunk_ = &shared_.chunk(c);
        pos_ = chunk_->start;
        chunk_->reached.store(pos_, std::memory_order_relaxed);
        chunk_->entry.store(pos_, std::memory_order_release);
        const std::int32_t warm = pos_ - LZSS_WINDOW > 0 ? pos_ - LZSS_WINDOW : 0;
        match_search_start(search_, shared_.input, shared_.n, warm, shared_.search);
        match_search_expect_end(search_, chunk_->end);
        match_search_skip_to(search_, pos_);
        state_ = state::own_range;
    }

    bool must_stop() const {
        return shared_.stop.load(std::memory_order_relaxed) ||
               chunk_->status.load(std::memory_order_relaxed) == SUPERSEDED;
    }

    void publish_closed() {
        chunk_->records.close_run();
        chunk_->closed.store(chunk_->records.closed(), std::memory_order_release);
    }

    // Parses the token at pos_ into the chunk's records. False when no
    // memory is left for them: the whole threaded parse stops then.
    bool step() {
        lzss_token token;
        const std::int32_t after = pos_ + parse_token(search_, pos_, token);
        if (!chunk_->records.append(token)) {
            shared_.fail();
            return false;
        }
        no_handover_hooks hooks;
        publish_progress(chunk_->closed, chunk_->records.closed(), token.kind != 0, chunk_->reached, after, hooks);
        pos_ = after;
        return true;
    }

    void seek(std::int32_t k) {
        state_ = state::seeking_meet;
        next_ = k;
        cursor_open_ = false;
    }

    // Records where this chunk's parse ended: at pos, meeting the parse of
    // chunk meet (or -1).
    void finish(std::int32_t pos, std::int32_t meet) {
        publish_closed();
        chunk_->meet_pos = pos;
        chunk_->meet_chunk = meet;
        // Of this and mark_true's walk, one sees the other (handover.h): the
        // chunk met is marked true by this parse or by the walk.
        no_handover_hooks hooks;
        const int status = finish_store_done_load_status(chunk_->done, chunk_->status, hooks);
        if (meet >= 0 && status == TRUE_PARSE) mark_true(shared_, meet);
        shared_.notify();
    }

    // One step past the own range; true when this parse is finished.
    bool seek_meet() {
        if (pos_ >= shared_.n) {
            finish(pos_, -1);
            return true;
        }
        chunk_state& next = shared_.chunk(next_);
        if (pos_ >= next.end) return pass_over(next);
        bool unclaimed = false;
        if (next.claimed.compare_exchange_strong(unclaimed, true)) {
            // Nobody parses it yet: this parse does, from where it stands.
            next.reached.store(pos_, std::memory_order_relaxed);
            next.entry.store(pos_, std::memory_order_release);
            finish(pos_, next_);
            chunk_ = &next;
            c_ = next_;
            state_ = state::own_range;
            match_search_expect_end(search_, next.end);
            return false;
        }
        if (!cursor_open_) {
            const std::int32_t entry = next.entry.load(std::memory_order_acquire);
            if (entry < 0) {
                std::this_thread::yield();
                return false;
            }
            cursor_.open(&next.records.head, entry);
            cursor_open_ = true;
        }
        switch (boundary_at(next, cursor_, pos_)) {
        case boundary::yes:
            finish(pos_, next_);
            return true;
        case boundary::wait:
            std::this_thread::yield();
            return false;
        case boundary::no:
            if (!step()) {
                finish(pos_, -1);
                return true;
            }
            return false;
        }
        return false;
    }

    // The parse stands past all of chunk `next`'s range without having met
    // its parse. Only the true parse may go on: it supersedes that chunk.
    bool pass_over(chunk_state& next) {
        if (chunk_->status.load() != TRUE_PARSE) {
            // Not known yet whether this is the true parse: it becomes
            // known, or this chunk is superseded (must_stop).
            shared_.pause();
            return false;
        }
        int unknown = UNKNOWN;
        next.status.compare_exchange_strong(unknown, SUPERSEDED);
        LZH8_ASSERT(next.status.load() == SUPERSEDED);
        bool unclaimed = false;
        if (next.claimed.compare_exchange_strong(unclaimed, true)) {
            next.entry.store(next.start, std::memory_order_release);
            next.done.store(true, std::memory_order_release);
        }
        shared_.notify();
        seek(next_ + 1);
        return false;
    }
};

// A worker: claims the next chunk within reach of the assembly and produces
// it, until no chunk is left or everyone stops.
void worker(shared_state& shared, match_search* search) noexcept {
    try {
        producer parse(shared, *search);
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
            parse.run(c);
        }
    } catch (...) {
        // Only the locks can throw, and they do not in practice: the
        // others stop, and the caller goes on without the threads.
        shared.fail();
    }
}

struct assembly {
    std::int32_t reached;
};

// The true parse's tokens in order, from the chunks' records: the first
// chunk's, then at each meeting point the chunk met's. Stops where the sink
// cannot grow, or where the parse stops short of the end because everyone
// stopped.
assembly assemble(shared_state& shared, token_sink& sink) {
    const std::uint8_t* const input = shared.input;
    std::int32_t current = 0;
    std::int32_t pos = shared.chunk(0).start;  // everything before it is appended
    record_cursor cursor;
    bool cursor_open = false;
    for (;;) {
        chunk_state& chunk = shared.chunk(current);
        const bool done = chunk.done.load(std::memory_order_acquire);
        if (!cursor_open) {
            const std::int32_t entry = chunk.entry.load(std::memory_order_acquire);
            if (entry < 0) {
                if (shared.stop.load()) return {pos};
                shared.pause();
                continue;
            }
            LZH8_ASSERT(entry <= pos);
            cursor.open(&chunk.records.head, entry);
            cursor_open = true;
        }
        const std::int32_t closed = chunk.closed.load(std::memory_order_acquire);
        while (cursor.index < closed) {
            const lzss_token& r = cursor.record();
            const std::int32_t span = record_span(r);
            if (cursor.pos + span > pos) {
                if (r.kind == LITERAL_RUN) {
                    // A chunk met inside a stretch of literals goes on there.
                    for (std::int32_t p = cursor.pos > pos ? cursor.pos : pos; p < cursor.pos + span; ++p) {
                        if (!sink_append(sink, p, lzss_token{0, input[p], 0})) return {p};
                    }
                } else {
                    LZH8_ASSERT(cursor.pos == pos);
                    if (!sink_append(sink, cursor.pos, r)) return {pos};
                }
                pos = cursor.pos + span;
            }
            cursor.step();
        }
        if (shared.stop.load()) return {pos};
        if (!done || cursor.index < chunk.closed.load(std::memory_order_acquire)) {
            shared.pause();
            continue;
        }
        const std::int32_t next = chunk.meet_chunk;
        if (next < 0) return {pos};
        LZH8_ASSERT(next > current && chunk.meet_pos == pos);
        // Every parse that could still read the records of the chunks passed
        // is one of theirs; once they are all done, the records can go.
        for (std::int32_t k = current + 1; k < next; ++k)
            while (!shared.chunk(k).done.load(std::memory_order_acquire) && !shared.stop.load()) shared.pause();
        if (shared.stop.load()) return {pos};
        for (std::int32_t k = current; k < next; ++k) {
            release_records(shared.chunk(k).records.head);
            shared.chunk(k).records.head = nullptr;
        }
        current = next;
        cursor_open = false;
        shared.assembling.store(current);
        shared.notify();
    }
}

// The structures of a parse's workers, one block on huge pages where the
// system has them: one mapping to make and one to give back, where one
// each would have every thread's page faults wait for the others' and
// every release interrupt all CPUs (at the end of a parse on 15 CPUs that
// release took 1.4 ms on small pages; the corpora took 6 % less time on 15
// CPUs with huge ones, the same on 4). Fewer workers where the memory for
// all cannot be had: that costs only speed.
struct worker_searches {
    large_buffer_ptr<match_search> block;
    std::int32_t count = 0;
    explicit worker_searches(std::int32_t workers) {
        if (workers > LZSS_MAX_WORKERS) workers = LZSS_MAX_WORKERS;
        for (; workers > 0; workers /= 2) {
            block = allocate_large_array<match_search>(sizeof(match_search) * static_cast<std::size_t>(workers));
            if (block != nullptr) break;
        }
        count = workers;
    }
};

// One round of the pool: task 0 assembles on the calling thread (the token
// stream grows from its heap), tasks 1..workers parse chunks, all at once.
// When the assembly ends, for whatever reason, everyone stops.
struct parse_round {
    shared_state* shared;
    match_search* searches;
    token_sink* sink;
    assembly result;

    static void task(void* context, std::int32_t i) {
        auto* round = static_cast<parse_round*>(context);
        if (i == 0) {
            round->result = assemble(*round->shared, *round->sink);
            round->shared->stop.store(true);
            round->shared->notify();
        } else {
            worker(*round->shared, round->searches + (i - 1));
        }
    }
};

// The chunks of [from, n), owned; their records released when it goes.
struct chunk_table {
    std::unique_ptr<chunk_state[]> chunks;
    std::int32_t count = 0;
    ~chunk_table() {
        for (std::int32_t k = 0; k < count; ++k) release_records(chunks[k].records.head);
    }
};

}  // namespace

lzss_threaded_outcome lzss_parse_threaded(const std::uint8_t* input, std::int32_t length, std::int32_t from,
                                          lzss_plan plan, token_sink& sink) {
    const std::int32_t n = length;
    const std::int64_t chunk_bytes = plan.chunk < 1 ? 1 : plan.chunk;
    chunk_table table;
    const auto count = static_cast<std::int32_t>((n - from + chunk_bytes - 1) / chunk_bytes);
    table.chunks.reset(new (std::nothrow) chunk_state[static_cast<std::size_t>(count)]);
    if (table.chunks == nullptr) return {from, 0};
    table.count = count;
    for (std::int32_t k = 0; k < count; ++k) {
        chunk_state& c = table.chunks[k];
        c.start = static_cast<std::int32_t>(from + k * chunk_bytes);
        const std::int64_t end = from + (k + 1) * chunk_bytes;
        c.end = end < n ? static_cast<std::int32_t>(end) : n;
    }
    table.chunks[0].status.store(TRUE_PARSE);

    shared_state shared;
    shared.input = input;
    shared.n = n;
    shared.chunks = table.chunks.get();
    shared.chunk_count = count;
    shared.in_flight = plan.workers + LZSS_CHUNKS_AHEAD;
    shared.search = plan.search;
    // The guards of all workers together hold at most LZSS_GUARD_MEMORY plus
    // a share of the input, and always room for one: the parse's memory
    // grows with the input, not with the threads.
    {
        const std::int32_t segment =
            plan.search.segment > 0 ? plan.search.segment : LZSS_GUARD_SEGMENT_WINDOWS * LZSS_WINDOW;
        const auto one = static_cast<std::int64_t>(suffix_guard_bytes(segment));
        const std::int64_t share = LZSS_GUARD_MEMORY + (std::int64_t{n} - from) / LZSS_GUARD_MEMORY_INPUT_SHARE;
        shared.guard_memory.store(share > one ? share : one);
    }
    worker_searches searches(plan.workers);
    std::int32_t workers = searches.count;
    parse_round round{&shared, searches.block.get(), &sink, {from}};
    {
        // A thread that cannot start (thread or memory limits) costs only
        // speed: the worker tasks left wait for a helper that is free.
        task_pool pool(workers + 1);
        if (workers == 0 || !pool.run_together(workers + 1, &parse_round::task, &round)) return {from, 0};
        if (pool.helpers() < workers) workers = pool.helpers();
    }
    const assembly result = round.result;
    // The pool is gone: every worker has stopped, and the records go with
    // the table.
    LZH8_ASSERT(result.reached <= n);
    return {result.reached, workers};
}

LZH8_VARIANT_END
