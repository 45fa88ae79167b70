#include "lib/compress/parse/match_search.h"

#include "lib/common/tunables.h"
#include "lib/compress/parse/match_rules.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

namespace {

// Takes in positions [s.next, end), all with at least 3 bytes left.
void take_in(match_search& s, std::int32_t end) {
    std::int32_t pos = s.next;
    while (pos < end) {
        const periodic_class c = periodic_classify(s.runs, pos);
        if (c.length < PERIODIC_MIN_LENGTH) {
            if (pos + MATCH_PREFETCH_AHEAD < end) match_finder_prefetch(s.trees, pos + MATCH_PREFETCH_AHEAD);
            match_finder_skip(s.trees, pos);
            ++pos;
            continue;
        }
        const std::int32_t last = periodic_record(s.runs, pos, c);
        // Inside a run every position up to `last` belongs to the entry just
        // made or met; with longer periods the other phases have classes
        // (and entries) of their own.
        if (c.period == 1)
            pos = last + 1 < end ? last + 1 : end;
        else
            ++pos;
    }
    s.next = pos;
}

std::int32_t insertable_end(const match_search& s, std::int32_t pos) {
    const std::int32_t limit = s.length - 2;
    return pos < limit ? pos : limit;
}

}  // namespace

void match_search_start(match_search& s, const std::uint8_t* input, std::int32_t length, std::int32_t from) {
    s.input = input;
    s.length = length;
    s.next = from;
    match_finder_start(s.trees, input, length);
    periodic_start(s.runs, input, length);
}

void match_search_skip_to(match_search& s, std::int32_t pos) {
    const std::int32_t end = insertable_end(s, pos);
    if (s.next < end) take_in(s, end);
}

std::int32_t match_search_find(match_search& s, std::int32_t pos, std::int32_t& match) {
    if (s.next < pos) take_in(s, pos);
    const periodic_class c = periodic_classify(s.runs, pos);
    s.next = pos + 1;
    if (pos + 3 < s.length) match_finder_prefetch(s.trees, pos + 1);
    if (c.length >= PERIODIC_MIN_LENGTH) {
        // Every member shares at least PERIODIC_MIN_LENGTH bytes with pos,
        // more than any tree position of its class can.
        std::int32_t found = periodic_search(s.runs, pos, c, match);
        if (found == 0) found = match_finder_search(s.trees, pos, match);
        periodic_record(s.runs, pos, c);
        return found;
    }
    std::int32_t tree_match = 0;
    const std::int32_t tree_length = match_finder_insert(s.trees, pos, tree_match);
    std::int32_t run_match = 0;
    const std::int32_t run_length = periodic_search(s.runs, pos, c, run_match);
    if (better_match(run_length, run_match, tree_length, tree_match)) {
        match = run_match;
        return run_length;
    }
    match = tree_match;
    return tree_length;
}

LZH8_VARIANT_END
