// The plain tokenizer: hash chains over a 10-bit hash, every candidate of the
// chain compared. Kept as the model that the fast tokenizer must equal token
// for token on every input.
#include "model.h"

#include "lib/compress/parse/lzss.h"

#include <cstdio>
#include <cstdlib>

#include "lib/common/lzh8_format.h"
#include "programs/util/report.h"

namespace model {
namespace {

constexpr std::int32_t BUCKETS = 1024;

// The 10-bit bucket of the three bytes at a position. After the masks the
// first byte has no influence, so chain members agree only in this value.
std::uint32_t lzss_hash(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return ((((static_cast<std::uint32_t>(b0) << 5) ^ b1) & 0x3FF) << 5 ^ b2) & 0x3FF;
}
constexpr std::int32_t PROGRESS_STEP = 0x40000;

}  // namespace

// A hash chain node. Bucket heads are nodes too (only `next` used), so that a
// node's `prev` can point at either and unlinking never has to know which.
struct lzss_node {
    std::int32_t pos;
    lzss_node* next;
    lzss_node* prev;
};

void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count) {
    auto* pool = static_cast<lzss_node*>(std::malloc(sizeof(lzss_node) * LZSS_WINDOW));
    if (pool == nullptr) report_call_failure("malloc");
    auto* heads = static_cast<lzss_node*>(std::malloc(sizeof(lzss_node) * BUCKETS));
    if (heads == nullptr) report_call_failure("malloc");
    if (tokens != nullptr || count != 0) report_check_failure("should start with nothing");

    for (std::int32_t i = 0; i < LZSS_WINDOW; ++i) pool[i] = {-1, nullptr, nullptr};
    for (std::int32_t i = 0; i < BUCKETS; ++i) heads[i] = {-1, nullptr, nullptr};
    // The pool doubles as a circular queue of the positions in the window.
    std::int32_t head = 0;
    std::int32_t tail = 0;
    std::int32_t queued = 0;
    std::int64_t capacity = 0;

    const std::int32_t n = length;
    std::int32_t pos = 0;
    std::int64_t last = -PROGRESS_STEP;
    while (pos < n) {
        if (pos - last >= PROGRESS_STEP) {
            std::fprintf(stderr, "%ld bytes done (%.0f%%)\n", static_cast<long>(pos),
                         static_cast<double>(pos) / n * 100);
            last = pos;
        }

        std::int32_t best = 0;
        std::int32_t match = 0;
        if (n - pos >= 3) {
            const std::int32_t limit = pos + LZH8_MAX_MATCH < n ? pos + LZH8_MAX_MATCH : n;
            const lzss_node* node = heads[lzss_hash(input[pos], input[pos + 1], input[pos + 2])].next;
            for (; node != nullptr; node = node->next) {
                const std::int32_t c = node->pos;
                if (!LZSS_ALLOW_DISTANCE_1 && c == pos - 1) continue;
                std::int32_t l = 0;
                while (pos + l < limit && input[c + l] == input[pos + l]) ++l;
                if (l > best) {
                    best = l;
                    match = c;
                    // No later candidate can be strictly longer.
                    if (pos + l == limit) break;
                }
            }
        }

        if (count == capacity) {
            capacity = capacity == 0 ? 2048 : capacity * 2;
            auto* grown = static_cast<lzss_token*>(
                std::realloc(tokens, static_cast<std::size_t>(capacity) * sizeof(lzss_token)));
            if (grown == nullptr) report_call_failure("realloc");
            tokens = grown;
        }

        std::int32_t advance = 1;
        if (best >= LZH8_MIN_MATCH) {
            tokens[count].kind = 1;
            tokens[count].value = static_cast<std::uint8_t>(best - LZH8_MIN_MATCH);
            tokens[count].distance = static_cast<std::uint16_t>(pos - match - 1);
            advance = best;
        } else {
            tokens[count].kind = 0;
            tokens[count].value = input[pos];
        }
        ++count;

        for (std::int32_t cur = pos; cur < pos + advance; ++cur) {
            if (queued == LZSS_WINDOW) {
                lzss_node& oldest = pool[tail];
                if (head != tail) report_check_failure("queue should be full if we're removing an element");
                if (oldest.next != nullptr) report_check_failure("oldest node must be at end of list");
                if (oldest.prev == nullptr) report_check_failure("oldest node must link from something");
                if (oldest.pos != cur - LZSS_WINDOW)
                    report_check_failure("oldest node should be byte passing out of window");
                oldest.prev->next = nullptr;
                oldest.pos = -1;
                tail = (tail + 1) % LZSS_WINDOW;
                queued = LZSS_WINDOW - 1;
            }
            if (n - cur >= 3) {
                if (queued != 0 && head == tail) report_check_failure("overflow");
                lzss_node& fresh = pool[head];
                if (fresh.pos != -1) report_check_failure("new node wasn't marked unused");
                lzss_node& bucket = heads[lzss_hash(input[cur], input[cur + 1], input[cur + 2])];
                fresh.prev = &bucket;
                fresh.next = bucket.next;
                if (bucket.next != nullptr) bucket.next->prev = &fresh;
                bucket.next = &fresh;
                fresh.pos = cur;
                head = (head + 1) % LZSS_WINDOW;
                ++queued;
            }
        }
        pos += advance;
    }

    std::free(pool);
    std::free(heads);
}

}  // namespace model
