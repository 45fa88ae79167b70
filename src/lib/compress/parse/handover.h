// The orderings the threaded parse's hand-overs depend on, each in one
// place, with hooks for the tests.
//
// The end of a chunk's parse. A parse that finishes
// meeting chunk m stores `done` and then reads its own chunk's status: if
// its chunk lies on the true parse, it marks m true. The walk that marks a
// chunk true (mark_true) exchanges its status and then reads `done`: if the
// chunk's parse has finished, the walk goes on to the chunk it met. Of the
// two sides at least one must see the other's write, or chunk m is never
// marked and the assembly waits for it forever. That is the store-then-load
// pattern which only sequentially consistent orders on both sides keep: a
// weaker store lets the load be answered before the store is seen (a store
// buffer does exactly that), and both sides can miss each other.
//
// Both steps are templates over a hook type, so that a test can hold one
// side between its two operations while the other side runs whole; its
// hook type also models what the memory model allows when the orders here
// are weaker than sequentially consistent (the load taken before the
// store). The parse itself uses no_handover_hooks, where all of it
// compiles away.
#pragma once

#include <atomic>
#include <cstdint>

// What is known of a chunk's parse. It only ever leaves UNKNOWN, once.
enum : int {
    UNKNOWN = 0,
    TRUE_PARSE = 1,  // it lies on the true parse: the first chunk, or one that a parse on it met or took over
    SUPERSEDED = 2,  // the true parse passed its range without meeting it
};

// The orders the hand-over depends on: all four sequentially consistent.
inline constexpr std::memory_order FINISH_DONE_STORE = std::memory_order_seq_cst;
inline constexpr std::memory_order FINISH_STATUS_LOAD = std::memory_order_seq_cst;
inline constexpr std::memory_order MARK_STATUS_EXCHANGE = std::memory_order_seq_cst;
inline constexpr std::memory_order MARK_DONE_LOAD = std::memory_order_seq_cst;

struct no_handover_hooks {
    static constexpr bool model_weak_orders = false;
    void between() {}
};

// Whether a store then a load of another place may be seen in the other
// order by another thread: unless both are sequentially consistent.
constexpr bool load_may_pass_store(std::memory_order store, std::memory_order load) {
    return store != std::memory_order_seq_cst || load != std::memory_order_seq_cst;
}

// The finishing parse's side: `done` stored, then the chunk's status read.
template <class Hooks>
int finish_store_done_load_status(std::atomic<bool>& done, const std::atomic<int>& status, Hooks& hooks) {
    if constexpr (Hooks::model_weak_orders) {
        if constexpr (load_may_pass_store(FINISH_DONE_STORE, FINISH_STATUS_LOAD)) {
            const int seen = status.load(FINISH_STATUS_LOAD);
            hooks.between();
            done.store(true, FINISH_DONE_STORE);
            return seen;
        }
    }
    done.store(true, FINISH_DONE_STORE);
    hooks.between();
    return status.load(FINISH_STATUS_LOAD);
}

// The marking walk's side: the status taken from UNKNOWN to TRUE_PARSE
// (left as it is otherwise), then `done` read.
template <class Hooks>
bool mark_exchange_status_load_done(std::atomic<int>& status, const std::atomic<bool>& done, Hooks& hooks) {
    int unknown = UNKNOWN;
    if constexpr (Hooks::model_weak_orders) {
        if constexpr (load_may_pass_store(MARK_STATUS_EXCHANGE, MARK_DONE_LOAD)) {
            const bool seen = done.load(MARK_DONE_LOAD);
            hooks.between();
            status.compare_exchange_strong(unknown, TRUE_PARSE, MARK_STATUS_EXCHANGE);
            return seen;
        }
    }
    status.compare_exchange_strong(unknown, TRUE_PARSE, MARK_STATUS_EXCHANGE);
    hooks.between();
    return done.load(MARK_DONE_LOAD);
}

// A parse's progress, as the readers of its records see it. The producer
// stores how many records are closed, then `reached`, the position after
// its last token; a reader loads `reached`, then `closed`. Every
// back-reference before `reached` must be closed in what the reader sees
// (it takes what lies between the closed records and `reached` for
// literals): the store of `reached` releases the store of `closed` before
// it, and the load of `reached` acquires it. With a weaker store the
// reader may see the new position and the old count; with a weaker load,
// the count may be read as it was before the position. (The records
// themselves are released by the store of `closed` and acquired by its
// load; a thread sanitizer sees those, which are plain memory.)
inline constexpr std::memory_order PROGRESS_REACHED_STORE = std::memory_order_release;
inline constexpr std::memory_order PROGRESS_REACHED_LOAD = std::memory_order_acquire;

constexpr bool releases(std::memory_order order) {
    return order == std::memory_order_release || order == std::memory_order_acq_rel ||
           order == std::memory_order_seq_cst;
}
constexpr bool acquires(std::memory_order order) {
    return order == std::memory_order_acquire || order == std::memory_order_acq_rel ||
           order == std::memory_order_seq_cst;
}

// The producer's side, after a token: the records closed (`closed_now`,
// stored when `closed_moved`), then the position after the token.
template <class Hooks>
void publish_progress(std::atomic<std::int32_t>& closed, std::int32_t closed_now, bool closed_moved,
                      std::atomic<std::int32_t>& reached, std::int32_t after, Hooks& hooks) {
    if constexpr (Hooks::model_weak_orders) {
        if constexpr (!releases(PROGRESS_REACHED_STORE)) {
            reached.store(after, PROGRESS_REACHED_STORE);
            hooks.between();
            if (closed_moved) closed.store(closed_now, std::memory_order_release);
            return;
        }
    }
    if (closed_moved) closed.store(closed_now, std::memory_order_release);
    hooks.between();
    reached.store(after, PROGRESS_REACHED_STORE);
}

struct progress {
    std::int32_t reached;
    std::int32_t closed;
};

// A reader's side: the position, then the records closed by then.
template <class Hooks>
progress read_progress(const std::atomic<std::int32_t>& reached, const std::atomic<std::int32_t>& closed,
                       Hooks& hooks) {
    if constexpr (Hooks::model_weak_orders) {
        if constexpr (!acquires(PROGRESS_REACHED_LOAD)) {
            const std::int32_t c = closed.load(std::memory_order_acquire);
            hooks.between();
            return {reached.load(PROGRESS_REACHED_LOAD), c};
        }
    }
    const std::int32_t r = reached.load(PROGRESS_REACHED_LOAD);
    hooks.between();
    return {r, closed.load(std::memory_order_acquire)};
}
