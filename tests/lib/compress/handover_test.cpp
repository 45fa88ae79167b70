// The hand-over at the end of a chunk's parse (handover.h): whichever side
// is held between its two steps while the other runs whole, and in
// whichever order the memory model lets the held side's steps be seen, at
// least one side sees the other's write. When neither does, the chunk met
// is never marked true and the threaded parse hangs; weakening any of the
// four orders lets that happen, which the hooks here then show: the held
// side's load is taken before its store, as hardware with a store buffer
// does. The two sides run on two threads, one held on a latch at the point
// where the race opens.
#include "lib/compress/parse/handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Hooks that stop the held side between its two operations until the
// other side has run whole on its own thread.
struct holding_hooks {
    static constexpr bool model_weak_orders = true;
    std::function<void()> other_side;
    void between() {
        std::thread other(other_side);
        other.join();
    }
};

// Hooks of the side that runs whole: no holding, the same model.
struct running_hooks {
    static constexpr bool model_weak_orders = true;
    void between() {}
};

struct outcome {
    int finish_saw_status;
    bool mark_saw_done;
};

// One side held between its two steps while the other runs whole.
outcome hold_one_side(bool hold_finish) {
    std::atomic<bool> done{false};
    std::atomic<int> status{UNKNOWN};
    outcome result{};
    holding_hooks hold;
    running_hooks run;
    const auto finish = [&](auto& hooks) { result.finish_saw_status = finish_store_done_load_status(done, status, hooks); };
    const auto mark = [&](auto& hooks) { result.mark_saw_done = mark_exchange_status_load_done(status, done, hooks); };
    if (hold_finish) {
        hold.other_side = [&] { mark(run); };
        finish(hold);
    } else {
        hold.other_side = [&] { finish(run); };
        mark(hold);
    }
    EXPECT_TRUE(done.load());
    EXPECT_EQ(status.load(), TRUE_PARSE);
    return result;
}

TEST(Handover, AFinishHeldAtTheRaceStillMeetsTheMarkingWalk) {
    const outcome o = hold_one_side(true);
    EXPECT_TRUE(o.finish_saw_status == TRUE_PARSE || o.mark_saw_done)
        << "the finishing parse read the status before the walk marked it, and the walk read done before the parse "
           "stored it: the chunk met would never be marked";
}

TEST(Handover, AMarkingWalkHeldAtTheRaceStillMeetsTheFinish) {
    const outcome o = hold_one_side(false);
    EXPECT_TRUE(o.finish_saw_status == TRUE_PARSE || o.mark_saw_done)
        << "the walk read done before the parse stored it, and the parse read the status before the walk marked it: "
           "the chunk met would never be marked";
}

// The walk leaves a status that is not UNKNOWN as it is: a superseded
// chunk is never made true.
TEST(Handover, TheWalkMarksOnlyAnUnknownChunk) {
    std::atomic<bool> done{true};
    std::atomic<int> status{SUPERSEDED};
    no_handover_hooks none;
    EXPECT_TRUE(mark_exchange_status_load_done(status, done, none));
    EXPECT_EQ(status.load(), SUPERSEDED);
}

// A parse's progress: a reader that sees the position after a token sees
// the records closed up to it, whichever side is held between its two
// steps while the other runs whole.
TEST(Handover, AReaderThatSeesThePositionSeesTheRecordsClosedBeforeIt) {
    for (const bool hold_producer : {true, false}) {
        SCOPED_TRACE(hold_producer ? "producer held" : "reader held");
        std::atomic<std::int32_t> closed{4};
        std::atomic<std::int32_t> reached{90};
        progress seen{};
        holding_hooks hold;
        running_hooks run;
        if (hold_producer) {
            hold.other_side = [&] { seen = read_progress(reached, closed, run); };
            publish_progress(closed, 5, true, reached, 100, hold);
        } else {
            hold.other_side = [&] { publish_progress(closed, 5, true, reached, 100, run); };
            seen = read_progress(reached, closed, hold);
        }
        EXPECT_TRUE(seen.reached == 90 || seen.reached == 100) << seen.reached;
        if (seen.reached == 100) {
            EXPECT_EQ(seen.closed, 5) << "the position after the token, the records before it";
        }
        EXPECT_EQ(reached.load(), 100);
        EXPECT_EQ(closed.load(), 5);
    }
}

// A token that closes no record leaves the count alone.
TEST(Handover, ALiteralMovesThePositionAlone) {
    std::atomic<std::int32_t> closed{4};
    std::atomic<std::int32_t> reached{90};
    no_handover_hooks none;
    publish_progress(closed, 9, false, reached, 91, none);
    EXPECT_EQ(closed.load(), 4);
    EXPECT_EQ(reached.load(), 91);
}

}  // namespace
