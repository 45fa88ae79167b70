// The hand-over at the end of a chunk's parse. A parse that finishes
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
