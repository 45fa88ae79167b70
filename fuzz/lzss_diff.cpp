// Differential target for the tokenizer: on any input the fast tokenizer,
// under its default plan, under multi-worker plans with small chunks and
// under search plans that force each path of the match search (the chains
// alone, the suffix guard alone, a budget that switches between them), must
// give exactly the tokens of the plain model. Built once per compressor
// variant (strict and NONSTRICT). Used as a libFuzzer target and, linked with
// replay_main.cpp, as the program that replays fixtures in the regression
// test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/lzss_parallel.h"
#include "model.h"
#include "quiet_stderr.h"
#include "token_records.h"

namespace {

// Each chunk costs its parse up to a window of insertions (it fills the
// window before the chunk into empty structures), which with tiny chunks
// would dominate large inputs. Chunks grow with the input so that these
// warm-ups stay within a budget, with at least two chunks per worker so that
// every run has parses that start behind the true one and must be met.
constexpr std::int64_t WARM_UP_BUDGET = 200000;

lzss_plan small_chunk_plan(std::int32_t workers, std::int32_t chunk, std::size_t size) {
    const std::int64_t n = static_cast<std::int64_t>(size);
    const std::int64_t window = n < LZSS_WINDOW ? n : LZSS_WINDOW;
    std::int64_t rounds = window == 0 ? 2 : WARM_UP_BUDGET / (workers * window);
    if (rounds < 2) rounds = 2;
    std::int64_t c = (n + workers * rounds - 1) / (workers * rounds);
    if (c < chunk) c = chunk;
    return {workers, static_cast<std::int32_t>(c)};
}

// The search plans of one input, from a hash of its first bytes so that the
// fuzzer steers them: the guard alone with segments of 1 to 4096 positions
// (at most 16 segments an input, each sorting a window more), the chains
// alone with three-byte keys or a choice of keys every few queries, and a
// budget of a few steps a position that hands queries to the guard and
// back.
struct search_case {
    const char* name;
    lzss_plan plan;
};

std::uint32_t steer(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size && i < 8; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

void search_cases(const std::uint8_t* data, std::size_t size, search_case (&out)[3]) {
    const std::uint32_t h = steer(data, size);
    std::int64_t segment = 1 + (h & 4095);
    if (static_cast<std::int64_t>(size) / segment > 16) segment = static_cast<std::int64_t>(size) / 16 + 1;
    const auto seg = static_cast<std::int32_t>(segment);
    out[0] = {"guard alone", {1, 1, {0, 0, seg, 0, chain_keys::by_block}}};
    out[1] = {"chains alone", {1, 1, {-1, 0, 0, static_cast<std::int32_t>(1 + (h >> 12 & 15)),
                                      (h >> 16 & 1) != 0 ? chain_keys::three : chain_keys::by_block}}};
    out[2] = {"small budget", {1, 1, {static_cast<std::int32_t>(1 + (h >> 17 & 3)), static_cast<std::int32_t>(h >> 19 & 255),
                                      seg < 300 ? 300 : seg, 0, chain_keys::by_block}}};
}

// The tokenizers print progress lines on standard error; thousands of runs
// a second would bury the fuzzer's own output. test_support::quiet_stderr
// keeps descriptor 2 as it is, so that a sanitizer report from inside a
// tokenizer, written straight to it, is still seen.
using test_support::quiet_stderr;

struct token_run {
    const char* name;
    lzss_token* tokens = nullptr;
    std::int32_t count = 0;
    lzss_plan plan{0, 0};  // workers 0: not a planned run
};

// A literal's distance field is never set, so it is not compared.
bool same_token(const lzss_token& a, const lzss_token& b) {
    if (a.kind != b.kind || a.value != b.value) return false;
    return a.kind == 0 || a.distance == b.distance;
}

void print_token(const char* name, const token_run& run, std::int32_t i) {
    if (i >= run.count) {
        std::fprintf(stderr, "  %-24s (none: %d tokens)\n", name, run.count);
        return;
    }
    const lzss_token& t = run.tokens[i];
    if (t.kind == 0)
        std::fprintf(stderr, "  %-24s literal 0x%02x\n", name, t.value);
    else
        std::fprintf(stderr, "  %-24s kind %u length %d distance %d\n", name, t.kind, t.value + 3, t.distance + 1);
}

// Position in the input where token i starts, by the tokens before it.
std::int64_t start_of(const token_run& run, std::int32_t i) {
    std::int64_t pos = 0;
    for (std::int32_t j = 0; j < i && j < run.count; ++j) pos += run.tokens[j].kind == 0 ? 1 : run.tokens[j].value + 3;
    return pos;
}

[[noreturn]] void differ(quiet_stderr& quiet, const token_run& model_run, const token_run& fast, std::int32_t i,
                         std::size_t size) {
    quiet.restore();
    std::fprintf(stderr,
                 "lzss_diff (%s build): %s differs from the model at token %d (input offset %lld of %zu)\n",
                 LZSS_ALLOW_DISTANCE_1 ? "nonstrict" : "strict", fast.name, i,
                 static_cast<long long>(start_of(model_run, i)), size);
    print_token("model", model_run, i);
    print_token(fast.name, fast, i);
    if (fast.plan.workers > 0)
        std::fprintf(stderr, "  plan: %d workers, chunk %d; search: %d steps a position, %d saved, segments of %d, keys every %d (%d)\n",
                     fast.plan.workers, fast.plan.chunk, fast.plan.search.steps_per_position, fast.plan.search.burst,
                     fast.plan.search.segment, fast.plan.search.key_block, static_cast<int>(fast.plan.search.keys));
    std::fprintf(stderr, "  token counts: model %d, %s %d\n", model_run.count, fast.name, fast.count);
    std::abort();
}

void compare(quiet_stderr& quiet, const token_run& model_run, const token_run& fast, std::size_t size) {
    const std::int32_t common = model_run.count < fast.count ? model_run.count : fast.count;
    for (std::int32_t i = 0; i < common; ++i)
        if (!same_token(model_run.tokens[i], fast.tokens[i])) differ(quiet, model_run, fast, i, size);
    if (model_run.count != fast.count) differ(quiet, model_run, fast, common, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The tokenizers take a signed 32-bit length; the fuzzer never comes near.
    if (size > 0x7FFFFFFF) return 0;
    const auto n = static_cast<std::int32_t>(size);
    const lzss_plan plans[] = {small_chunk_plan(3, 64, size), small_chunk_plan(2, 1000, size)};
    const char* plan_names[] = {"planned(3 workers)", "planned(2 workers)"};

    token_run model_run{"model"};
    token_run fast{"LZH8_LZSS_compress"};
    token_run planned[2] = {{plan_names[0], nullptr, 0, plans[0]}, {plan_names[1], nullptr, 0, plans[1]}};

    quiet_stderr quiet;
    model::LZH8_LZSS_compress(data, n, model_run.tokens, model_run.count);
    lzh8_error error;
    const auto parse_all = [&](token_stream& stream) {
        return LZH8_LZSS_compress(data, n, stream, lzss_settings{0, {nullptr, nullptr}}, error);
    };
    if (!test_support::parse_into_records(parse_all, fast.tokens, fast.count)) std::abort();
    compare(quiet, model_run, fast, size);
    for (int p = 0; p < 2; ++p) {
        const auto parse_planned = [&](token_stream& stream) {
            return LZH8_LZSS_compress(data, n, stream, plans[p], {nullptr, nullptr}, error);
        };
        if (!test_support::parse_into_records(parse_planned, planned[p].tokens, planned[p].count)) std::abort();
        compare(quiet, model_run, planned[p], size);
    }
    search_case cases[3];
    search_cases(data, size, cases);
    for (const search_case& c : cases) {
        token_run searched{c.name, nullptr, 0, c.plan};
        const auto parse_searched = [&](token_stream& stream) {
            return LZH8_LZSS_compress(data, n, stream, c.plan, {nullptr, nullptr}, error);
        };
        if (!test_support::parse_into_records(parse_searched, searched.tokens, searched.count)) std::abort();
        compare(quiet, model_run, searched, size);
        std::free(searched.tokens);
    }
    quiet.restore();

    std::free(model_run.tokens);
    std::free(fast.tokens);
    for (token_run& run : planned) std::free(run.tokens);
    return 0;
}
