#include "lib/compress/parse/suffix_sort.h"

#include <cstdlib>
#include <cstring>

#include "lib/common/assert.h"
#include "lib/common/malloc_ptr.h"

namespace {

// Induced sorting (Nong, Zhang and Chan's SA-IS) of a text of `n` symbols
// below `k`, with a virtual sentinel after its end that is smaller than
// every symbol. A suffix is S-type when it is smaller than the suffix after
// it, else L-type; an S-type suffix after an L-type one is an LMS suffix.
// Sorting the LMS suffixes sorts all of them: one pass from left to right
// places every L-type suffix behind the sorted ones that follow it, and one
// from right to left every S-type suffix. The LMS suffixes themselves are
// sorted by the same passes over their substrings (up to the next LMS
// position), then, where substrings repeat, by a recursion on the string of
// their names, which is at most half as long. Working memory: a byte per
// symbol and a bucket array of k entries per level.
template <typename Symbol>
class induced_sort {
public:
    induced_sort(const Symbol* text, std::int32_t* sa, std::int32_t n, std::int32_t k)
        : t_(text), sa_(sa), n_(n), k_(k) {}

    bool run() {
        if (n_ <= 1) {
            if (n_ == 1) sa_[0] = 0;
            return true;
        }
        types_.reset(static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(n_))));
        buckets_.reset(
            static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * 2 * static_cast<std::size_t>(k_))));
        if (types_ == nullptr || buckets_ == nullptr) return false;
        classify();
        count();

        // The LMS suffixes in any order at their buckets' ends, then the
        // induced passes sort them by their LMS substrings.
        for (std::int32_t x = 0; x < n_; ++x) sa_[x] = -1;
        bucket_ends();
        for (std::int32_t i = 1; i < n_; ++i)
            if (is_lms(i)) sa_[--buckets_.get()[t_[i]]] = i;
        induce();

        // The sorted LMS suffixes to the front, and a name for each distinct
        // substring, stored at sa[n1 + p / 2] (LMS positions are at least 2
        // apart, so these slots differ).
        std::int32_t n1 = 0;
        for (std::int32_t x = 0; x < n_; ++x)
            if (is_lms(sa_[x])) sa_[n1++] = sa_[x];
        for (std::int32_t x = n1; x < n_; ++x) sa_[x] = -1;
        std::int32_t names = 0;
        std::int32_t previous = -1;
        for (std::int32_t x = 0; x < n1; ++x) {
            const std::int32_t p = sa_[x];
            if (!same_substring(previous, p)) {
                ++names;
                previous = p;
            }
            sa_[n1 + p / 2] = names - 1;
        }
        // The names in text order at the end of sa: the reduced string.
        std::int32_t* const reduced = sa_ + n_ - n1;
        for (std::int32_t x = n_ - 1, y = n_ - 1; x >= n1; --x)
            if (sa_[x] >= 0) sa_[y--] = sa_[x];

        if (names < n1) {
            induced_sort<std::int32_t> inner(reduced, sa_, n1, names);
            if (!inner.run()) return false;
        } else {
            for (std::int32_t x = 0; x < n1; ++x) sa_[reduced[x]] = x;
        }

        // sa[0, n1) holds the order of the LMS suffixes as indices into the
        // reduced string; turned into positions, they go to their buckets'
        // ends in that order, and the induced passes sort everything.
        for (std::int32_t i = 1, y = 0; i < n_; ++i)
            if (is_lms(i)) reduced[y++] = i;
        for (std::int32_t x = 0; x < n1; ++x) sa_[x] = reduced[sa_[x]];
        for (std::int32_t x = n1; x < n_; ++x) sa_[x] = -1;
        bucket_ends();
        for (std::int32_t x = n1 - 1; x >= 0; --x) {
            const std::int32_t p = sa_[x];
            sa_[x] = -1;
            sa_[--buckets_.get()[t_[p]]] = p;
        }
        induce();
        return true;
    }

private:
    const Symbol* t_;
    std::int32_t* sa_;
    std::int32_t n_;
    std::int32_t k_;
    malloc_ptr<std::uint8_t> types_;    // 1 for S-type
    malloc_ptr<std::int32_t> buckets_;  // start or end of each symbol's bucket, then each one's size

    bool is_s(std::int32_t i) const { return types_.get()[i] != 0; }
    bool is_lms(std::int32_t i) const { return i > 0 && is_s(i) && !is_s(i - 1); }

    void classify() {
        std::uint8_t* const s = types_.get();
        s[n_ - 1] = 0;  // larger than the sentinel after it
        for (std::int32_t i = n_ - 2; i >= 0; --i)
            s[i] = t_[i] < t_[i + 1] || (t_[i] == t_[i + 1] && s[i + 1] != 0) ? 1 : 0;
    }

    void count() {
        std::int32_t* const sizes = buckets_.get() + k_;
        for (std::int32_t c = 0; c < k_; ++c) sizes[c] = 0;
        for (std::int32_t i = 0; i < n_; ++i) ++sizes[t_[i]];
    }
    void bucket_starts() {
        std::int32_t* const b = buckets_.get();
        std::int32_t sum = 0;
        for (std::int32_t c = 0; c < k_; ++c) {
            b[c] = sum;
            sum += b[k_ + c];
        }
    }
    void bucket_ends() {
        std::int32_t* const b = buckets_.get();
        std::int32_t sum = 0;
        for (std::int32_t c = 0; c < k_; ++c) {
            sum += b[k_ + c];
            b[c] = sum;
        }
    }

    // L-type suffixes from the left (the last suffix first: the sentinel,
    // the smallest, precedes it), then S-type ones from the right.
    // The symbol and type of each suffix a pass reads are fetched this many
    // entries ahead: they lie anywhere in the text, and without the hint
    // every entry waits for them. An entry not yet filled when fetched
    // ahead only wastes its fetch.
    static constexpr std::int32_t AHEAD = 24;

    void fetch_ahead(std::int32_t x) const {
#if defined(__GNUC__) || defined(__clang__)
        if (x >= 0 && x < n_) {
            const std::int32_t j = sa_[x] - 1;
            if (j >= 0) {
                __builtin_prefetch(t_ + j);
                __builtin_prefetch(types_.get() + j);
            }
        }
#else
        (void)x;
#endif
    }

    void induce() {
        std::int32_t* const b = buckets_.get();
        bucket_starts();
        sa_[b[t_[n_ - 1]]++] = n_ - 1;
        for (std::int32_t x = 0; x < n_; ++x) {
            fetch_ahead(x + AHEAD);
            const std::int32_t j = sa_[x] - 1;
            if (j >= 0 && !is_s(j)) sa_[b[t_[j]]++] = j;
        }
        bucket_ends();
        for (std::int32_t x = n_ - 1; x >= 0; --x) {
            fetch_ahead(x - AHEAD);
            const std::int32_t j = sa_[x] - 1;
            if (j >= 0 && is_s(j)) sa_[--b[t_[j]]] = j;
        }
    }

    // Whether the LMS substrings at a and b (a may be -1: none) are equal:
    // the same symbols and types up to and including the next LMS position.
    // One that reaches the sentinel equals no other.
    bool same_substring(std::int32_t a, std::int32_t b) const {
        if (a < 0) return false;
        for (std::int32_t d = 0;; ++d) {
            if (a + d == n_ || b + d == n_) return false;
            if (t_[a + d] != t_[b + d] || is_s(a + d) != is_s(b + d)) return false;
            if (d > 0 && (is_lms(a + d) || is_lms(b + d))) return true;
        }
    }
};

}  // namespace

bool suffix_sort(const std::uint8_t* text, std::int32_t* sa, std::int32_t size) {
    LZH8_ASSERT(size >= 0);
    induced_sort<std::uint8_t> sort(text, sa, size, 256);
    return sort.run();
}
