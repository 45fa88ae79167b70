// The fast compressor against the plain model, built once per variant: the
// tokenizer with its default plan, with the thread counts a caller may ask
// for and with many explicit plans of the threaded parse must give the
// model's tokens, the whole compressor the
// model's stream byte for byte, and the vorpack program the plain program's
// run (status, both output streams, output file).
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/compress/lzh8_compress.h"
#include "programs/util/file_stream.h"
#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/lzss_parallel.h"
#include "inputs.h"
#include "model.h"
#include "token_records.h"

namespace {

constexpr lzss_progress no_progress{nullptr, nullptr};

// The product's tokenizer, whose failures (memory) end the test's case.
void parse_or_throw(const std::uint8_t* data, std::int32_t n, lzss_token*& tokens, std::int32_t& count,
                    const lzss_settings& settings) {
    lzh8_error error;
    const auto parse = [&](token_stream& stream) { return LZH8_LZSS_compress(data, n, stream, settings, error); };
    if (!test_support::parse_into_records(parse, tokens, count)) throw std::runtime_error(error.message);
}
void parse_or_throw(const std::uint8_t* data, std::int32_t n, lzss_token*& tokens, std::int32_t& count,
                    lzss_plan plan) {
    lzh8_error error;
    const auto parse = [&](token_stream& stream) {
        return LZH8_LZSS_compress(data, n, stream, plan, no_progress, error);
    };
    if (!test_support::parse_into_records(parse, tokens, count)) throw std::runtime_error(error.message);
}

using differential::bytes;
using differential::input_case;

#ifdef NONSTRICT
const char* const product_program = VORPACK_NONSTRICT_PATH;
const char* const plain_program = VORPACK_PLAIN_NONSTRICT_PATH;
#else
const char* const product_program = VORPACK_PATH;
const char* const plain_program = VORPACK_PLAIN_PATH;
#endif

// Keeps the tokenizers' progress lines out of the test log.
using test_support::quiet_stderr;

// A token as compared: kind, value and, for back-references only, the
// distance field (a literal's distance field is never set, so two correct
// tokenizers may leave different bytes there).
using token_key = std::uint32_t;

token_key key_of(const lzss_token& t) {
    if (t.kind == 0) return t.value;
    return (1u << 24) | (std::uint32_t{t.value} << 16) | t.distance;
}

std::string describe(token_key k) {
    std::ostringstream os;
    if ((k >> 24) == 0)
        os << "literal " << (k & 0xFF);
    else
        os << "reference length " << ((k >> 16 & 0xFF) + 3) << " distance " << ((k & 0xFFFF) + 1);
    return os.str();
}

struct token_run {
    std::vector<token_key> keys;
    bool array_null;  // an empty input must leave the array unallocated
};

template <typename Tokenize>
token_run tokenize(const bytes& input, Tokenize&& tokenizer) {
    lzss_token* tokens = nullptr;
    std::int32_t count = 0;
    {
        quiet_stderr quiet;
        tokenizer(input.data(), static_cast<std::int32_t>(input.size()), tokens, count);
    }
    token_run run{{}, tokens == nullptr};
    run.keys.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) run.keys.push_back(key_of(tokens[i]));
    std::free(tokens);
    return run;
}

// The library's tokens of `input` with the default plan (threads from the
// CPUs the process may use).
token_run default_plan_tokens(const bytes& input) {
    return tokenize(input, [](const std::uint8_t* data, std::int32_t n, lzss_token*& tokens, std::int32_t& count) {
        parse_or_throw(data, n, tokens, count, lzss_settings{0, no_progress});
    });
}

// Empty when equal, else where and how the token sequences part.
std::string token_difference(const token_run& model, const token_run& fast) {
    std::ostringstream os;
    if (model.array_null != fast.array_null)
        os << "token array " << (fast.array_null ? "not allocated" : "allocated") << ", model's "
           << (model.array_null ? "not" : "was") << "; ";
    const std::size_t common = std::min(model.keys.size(), fast.keys.size());
    std::size_t i = 0;
    std::size_t position = 0;
    while (i < common && model.keys[i] == fast.keys[i]) {
        const token_key k = model.keys[i];
        position += (k >> 24) == 0 ? 1 : (k >> 16 & 0xFF) + 3;
        ++i;
    }
    if (i < common)
        os << "token " << i << " (input position " << position << "): model " << describe(model.keys[i])
           << ", fast " << describe(fast.keys[i]) << "; ";
    if (model.keys.size() != fast.keys.size())
        os << "model " << model.keys.size() << " tokens, fast " << fast.keys.size();
    return os.str();
}

// Whether the tokens give back the input by the format's copy rule.
bool expands_to(const token_run& run, const bytes& input) {
    bytes out;
    for (token_key k : run.keys) {
        if ((k >> 24) == 0) {
            out.push_back(static_cast<std::uint8_t>(k));
            continue;
        }
        const std::size_t length = (k >> 16 & 0xFF) + 3;
        const std::size_t distance = (k & 0xFFFF) + 1;
        if (distance > out.size()) return false;
        for (std::size_t j = 0; j < length; ++j) out.push_back(out[out.size() - distance]);
    }
    return out == input;
}

struct named_plan {
    std::string name;
    lzss_plan plan;
};

// Chunk sizes from one position up to beyond the window, for 2 to 5
// workers, so that chunk and round boundaries fall at every distance from
// matches and from the window edge.
const std::vector<lzss_plan>& all_plans() {
    static const std::vector<lzss_plan> plans = {
        {1, 1},    {1, 4096}, {2, 1},     {3, 1},     {5, 1},     {2, 7},
        {4, 7},    {5, 7},    {2, 300},   {3, 300},   {5, 300},   {2, 4096},
        {4, 4096}, {3, 4099}, {2, 40000}, {5, 40000},
        {2, LZSS_WINDOW - 1}, {3, LZSS_WINDOW}, {4, LZSS_WINDOW + 1}, {2, 2 * LZSS_WINDOW + 3},
        // Chunks ending inside 258-byte matches of runs and periods, and
        // more workers than chunks.
        {3, 258}, {2, 1000}, {3, 100000}, {8, 50000},
        // The calling thread parsing first, the workers taking over at the
        // first token boundary from the first position, from a block in and
        // from a window in.
        {3, 4096, {}, 1}, {2, 7000, {}, 4097}, {4, LZSS_WINDOW, {}, LZSS_WINDOW + 5},
    };
    return plans;
}

// Each chunk's parse first fills its search structures with the window
// before it, so small chunks on long inputs cost far more than the parse. Plans above this budget are left out for that input;
// the large chunks always stay in.
bool affordable(const lzss_plan& plan, std::size_t n) {
    constexpr std::uint64_t budget = 600000;  // in positions inserted
    constexpr std::uint64_t per_chunk = 20000;  // thread start and empty trees
    if (plan.workers == 1) return true;
    std::uint64_t cost = 0;
    for (std::uint64_t start = 0; start < n; start += static_cast<std::uint64_t>(plan.chunk)) {
        cost += std::min<std::uint64_t>(start, LZSS_WINDOW) + per_chunk;
        if (cost > budget) return plan.chunk >= 40000;
    }
    return true;
}

std::vector<named_plan> plans_for(std::size_t n) {
    std::vector<named_plan> chosen;
    for (const lzss_plan& plan : all_plans()) {
        if (!affordable(plan, n)) continue;
        std::string name = "workers " + std::to_string(plan.workers) + " chunk " + std::to_string(plan.chunk);
        if (plan.threads_from != 0) name += " after the calling thread to " + std::to_string(plan.threads_from);
        chosen.push_back({name, plan});
    }
    return chosen;
}

const std::vector<input_case>& family(const std::string& name) {
    static std::map<std::string, std::vector<input_case>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, differential::input_family(name)).first;
    return it->second;
}

std::string build_name() {
#ifdef NONSTRICT
    return "nonstrict";
#else
    return "strict";
#endif
}

std::string saved(const std::string& family_name, const input_case& input) {
    return differential::save_for_reproduction(build_name() + "-" + family_name + "-" + input.name + ".bin",
                                               input.data);
}

// The disagreements of one test: all counted, the first few described.
class disagreements {
public:
    void add(const std::string& what) {
        if (++count_ <= 10) text_ += "\n  " + what;
    }
    std::size_t count() const { return count_; }
    const std::string& text() const { return text_; }

private:
    std::size_t count_ = 0;
    std::string text_;
};

class tokens_match_model : public testing::TestWithParam<std::string> {};

TEST_P(tokens_match_model, with_the_default_plan_every_thread_count_and_every_explicit_plan) {
    const std::vector<input_case>& inputs = family(GetParam());
    if (inputs.empty()) GTEST_SKIP() << "no such files on this machine";
    disagreements found;
    for (const input_case& input : inputs) {
        const std::string where = input.name + " (" + std::to_string(input.data.size()) + " bytes)";
        const token_run expected = tokenize(input.data, model::LZH8_LZSS_compress);
        const token_run fast = default_plan_tokens(input.data);
        const std::string difference = token_difference(expected, fast);
        if (!difference.empty())
            found.add(where + ", default plan: " + difference + "; input saved as " + saved(GetParam(), input));
        if (!expands_to(fast, input.data)) found.add(where + ": the fast tokens do not give back the input");
        // The thread counts a caller may ask for; what they give depends on
        // the machine's CPUs and the input's size, never the tokens.
        for (std::int32_t threads : {1, 2, 3}) {
            const token_run threaded = tokenize(input.data, [&](const std::uint8_t* data, std::int32_t n,
                                                                lzss_token*& tokens, std::int32_t& count) {
                parse_or_throw(data, n, tokens, count, lzss_settings{threads, no_progress});
            });
            const std::string threads_difference = token_difference(expected, threaded);
            if (!threads_difference.empty())
                found.add(where + ", threads " + std::to_string(threads) + ": " + threads_difference +
                          "; input saved as " + saved(GetParam(), input));
        }
        for (const named_plan& p : plans_for(input.data.size())) {
            const token_run planned = tokenize(input.data, [&](const std::uint8_t* data, std::int32_t n,
                                                               lzss_token*& tokens, std::int32_t& count) {
                parse_or_throw(data, n, tokens, count, p.plan);
            });
            const std::string plan_difference = token_difference(expected, planned);
            if (!plan_difference.empty())
                found.add(where + ", " + p.name + ": " + plan_difference + "; input saved as " +
                          saved(GetParam(), input));
        }
    }
    EXPECT_EQ(found.count(), 0u) << "tokenizer runs differ from the model, of " << inputs.size() << " inputs:"
                                 << found.text();
}

// A chunk's parse fills its search structures with the window before its
// first position; one that started a byte too late would miss the repeats
// that begin exactly one window before the chunk, and nothing else shows
// it. So for every plan (the explicit ones above and those the thread
// policy makes: chunks of three windows and more), repeats of every kind
// the search keeps apart (plain strings, runs and periods of 2 and 3 bytes,
// short and long) begin exactly one window before chunk starts, and a
// window and one byte before others, in incompressible surroundings where
// nothing else matches; the tokens must be the model's.
TEST(chunk_seams, repeats_one_window_before_chunk_starts_are_found) {
    std::vector<lzss_plan> plans = all_plans();
    for (const std::int32_t workers : {2, 4, 16}) plans.push_back({workers, 3 * LZSS_WINDOW});
    plans.push_back({3, 4 * LZSS_WINDOW});
    test_support::seeded_random random(0x5EA35);
    // `length` bytes of period `kind` (0: none), then 30 bytes of its own:
    // only a copy that begins where this one does matches all of it.
    const auto pattern = [&](int kind, std::size_t length) {
        bytes unit;
        const std::size_t period = kind == 0 ? length : static_cast<std::size_t>(kind);
        for (std::size_t i = 0; i < period; ++i) unit.push_back(static_cast<std::uint8_t>(random.next()));
        bytes out;
        while (out.size() < length) out.push_back(unit[out.size() % period]);
        for (int i = 0; i < 30; ++i) out.push_back(static_cast<std::uint8_t>(random.next()));
        return out;
    };
    disagreements found;
    std::size_t plans_done = 0;
    for (const lzss_plan& plan : plans) {
        const auto chunk = static_cast<std::size_t>(plan.chunk);
        const auto window = static_cast<std::size_t>(LZSS_WINDOW);
        // Chunk starts from one window on: a few, spread over the input for
        // chunks of a few bytes (every position starts one), each one
        // window after the start of a copy.
        std::vector<std::size_t> starts;
        // Two starts for large chunks keep the input, which the model
        // searches exhaustively, within a few hundred KiB.
        const std::size_t wanted = chunk < 4096 || chunk > 40000 ? 2 : 4;
        for (std::size_t s = (window + chunk - 1) / chunk * chunk; starts.size() < wanted; s += chunk)
            if (starts.empty() || s - starts.back() >= 600) starts.push_back(s);
        bytes input;
        for (std::size_t i = 0; i < starts.back() + 700; ++i) input.push_back(static_cast<std::uint8_t>(random.next()));
        for (std::size_t j = 0; j < starts.size(); ++j) {
            // Strings, runs, periods of 2 and 3, of 20 and of 100 bytes (the
            // runs and periods are searched a stretch at a time, the strings
            // a position at a time): each plan has a few, and all the plans
            // have them all.
            const std::size_t variant = (plans_done + j) % 8;
            const bytes copy = pattern(static_cast<int>(variant % 4), variant < 4 ? 100 : 20);
            // Every third plan's second copy a byte further back: out of the
            // window by one.
            const std::size_t from = starts[j] - window - (j == 1 && plans_done % 3 == 2 ? 1 : 0);
            std::copy(copy.begin(), copy.end(), input.begin() + static_cast<std::ptrdiff_t>(from));
            std::copy(copy.begin(), copy.end(), input.begin() + static_cast<std::ptrdiff_t>(starts[j]));
        }
        ++plans_done;
        // Each chunk first takes in up to a window: plans of tiny chunks
        // over this much input cost too much. The others all run.
        std::uint64_t cost = 0;
        for (std::size_t start = 0; start < input.size(); start += chunk) cost += std::min(start, window);
        if (cost > 3000000) continue;
        const std::string where = "workers " + std::to_string(plan.workers) + " chunk " + std::to_string(plan.chunk);
        const token_run expected = tokenize(input, model::LZH8_LZSS_compress);
        const token_run planned = tokenize(input, [&](const std::uint8_t* data, std::int32_t n, lzss_token*& tokens,
                                                      std::int32_t& count) { parse_or_throw(data, n, tokens, count, plan); });
        const std::string difference = token_difference(expected, planned);
        if (!difference.empty())
            found.add(where + ": " + difference + "; input saved as " +
                      differential::save_for_reproduction(build_name() + "-seams-" + std::to_string(plan.workers) + "-" +
                                                              std::to_string(plan.chunk) + ".bin",
                                                          input));
    }
    EXPECT_EQ(found.count(), 0u) << "plans whose tokens differ from the model:" << found.text();
}

// The search plans that force each of the match search's paths: the chains
// alone with either choice of keys or a choice every few queries, the
// suffix guard alone with segments of every size around the ones that
// matter, and budgets that hand queries to the guard and back again and
// again, also on worker threads. Every one must give the model's tokens.
struct named_search {
    std::string name;
    lzss_plan plan;
};

const std::vector<named_search>& search_plans() {
    constexpr std::int32_t w = LZSS_WINDOW;
    constexpr chain_keys four = chain_keys::four_and_three;
    constexpr chain_keys three = chain_keys::three;
    constexpr chain_keys by_block = chain_keys::by_block;
    static const std::vector<named_search> plans = {
        {"chains, four- and three-byte keys", {1, 1, {-1, 0, 0, 0, four}}},
        {"chains, three-byte keys", {1, 1, {-1, 0, 0, 0, three}}},
        {"chains, keys chosen every 7 queries", {1, 1, {-1, 0, 0, 7, by_block}}},
        {"chains, keys chosen every query", {1, 1, {-1, 0, 0, 1, by_block}}},
        {"guard from the first position", {1, 1, {0, 0, 0, 0, by_block}}},
        {"guard, segments of 1", {1, 1, {0, 0, 1, 0, by_block}}},
        {"guard, segments of 2", {1, 1, {0, 0, 2, 0, by_block}}},
        {"guard, segments of 257", {1, 1, {0, 0, 257, 0, by_block}}},
        {"guard, segments of 4096", {1, 1, {0, 0, 4096, 0, by_block}}},
        {"guard, segments of a window less one", {1, 1, {0, 0, w - 1, 0, by_block}}},
        {"guard, segments of a window", {1, 1, {0, 0, w, 0, by_block}}},
        {"guard, segments of a window and one", {1, 1, {0, 0, w + 1, 0, by_block}}},
        {"budget of 1 step, 50 saved, segments of 300", {1, 1, {1, 50, 300, 0, by_block}}},
        {"budget of 4 steps, none saved, segments of 3000", {1, 1, {4, 0, 3000, 5, by_block}}},
        {"budget of 2 steps, three-byte keys, segments of 1000", {1, 1, {2, 100, 1000, 0, three}}},
        {"3 workers, chunks of 5000, guard only", {3, 5000, {0, 0, 0, 0, by_block}}},
        {"2 workers, chunks of a window and one, budget of 1 step", {2, w + 1, {1, 0, 2000, 0, by_block}}},
        {"4 workers, chunks of 300, three-byte keys", {4, 300, {-1, 0, 0, 0, three}}},
    };
    return plans;
}

// A guard segment sorts its positions and the window before them, so tiny
// segments on long inputs cost the window a few positions; and plans with
// small chunks take in the window before every chunk. Plans over this
// budget are left out for that input; the chains and the default segments
// always run.
bool search_affordable(const lzss_plan& plan, std::size_t n) {
    constexpr std::uint64_t budget = 12000000;  // bytes sorted or taken in
    const auto w = static_cast<std::uint64_t>(LZSS_WINDOW);
    std::uint64_t cost = 0;
    if (plan.search.steps_per_position >= 0 && plan.search.segment > 0) {
        const auto segment = static_cast<std::uint64_t>(plan.search.segment);
        cost += (n / segment + 1) * (std::min<std::uint64_t>(n, w) + segment);
    }
    if (plan.workers > 1) cost += (n / static_cast<std::uint64_t>(plan.chunk) + 1) * std::min<std::uint64_t>(n, w);
    return cost <= budget;
}

class search_plans_match_model : public testing::TestWithParam<std::string> {};

TEST_P(search_plans_match_model, with_each_path_of_the_search_forced) {
    const std::vector<input_case>& inputs = family(GetParam());
    if (inputs.empty()) GTEST_SKIP() << "no such files on this machine";
    disagreements found;
    std::size_t runs = 0;
    for (const input_case& input : inputs) {
        const std::string where = input.name + " (" + std::to_string(input.data.size()) + " bytes)";
        const token_run expected = tokenize(input.data, model::LZH8_LZSS_compress);
        for (const named_search& s : search_plans()) {
            if (!search_affordable(s.plan, input.data.size())) continue;
            ++runs;
            const token_run fast = tokenize(input.data, [&](const std::uint8_t* data, std::int32_t n,
                                                            lzss_token*& tokens, std::int32_t& count) {
                parse_or_throw(data, n, tokens, count, s.plan);
            });
            const std::string difference = token_difference(expected, fast);
            if (!difference.empty())
                found.add(where + ", " + s.name + ": " + difference + "; input saved as " + saved(GetParam(), input));
        }
    }
    EXPECT_GT(runs, 0u);
    EXPECT_EQ(found.count(), 0u) << "search plans whose tokens differ from the model:" << found.text();
}

// The default plan follows the CPUs the calling thread may use: with one
// CPU the parse stays on the calling thread, with two it may hand over to
// two workers, and with more to as many. Each must give the model's tokens
// on inputs long enough for threads (the calling thread's affinity is
// narrowed for the test and restored after).
TEST(restricted_cpus, default_plans_give_the_model_tokens) {
#if defined(__linux__)
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &original)) cpus.push_back(c);
    std::vector<input_case> inputs;
    // A few inputs of each kind, long enough for two chunks and short
    // enough for the model's exhaustive search.
    for (const char* name : {"chunk_seams", "token_arrays", "stretch_ends"}) {
        int taken = 0;
        for (const input_case& input : family(name))
            if (input.data.size() >= 200000 && input.data.size() <= 400000 && taken++ < 2) inputs.push_back(input);
    }
    ASSERT_FALSE(inputs.empty());
    disagreements found;
    for (const std::size_t allowed : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        if (allowed > cpus.size()) break;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (std::size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &narrowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        for (const input_case& input : inputs) {
            const token_run expected = tokenize(input.data, model::LZH8_LZSS_compress);
            const token_run fast = default_plan_tokens(input.data);
            const std::string difference = token_difference(expected, fast);
            if (!difference.empty())
                found.add(input.name + " on " + std::to_string(allowed) + " CPUs: " + difference);
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(found.count(), 0u) << "default plans whose tokens differ from the model:" << found.text();
#else
    GTEST_SKIP() << "affinity masks of threads are narrowed on Linux only";
#endif
}

// A whole compressor run into an anonymous file, read back.
bytes compress_stream(void (*compress)(std::FILE*, std::FILE*, std::uint32_t), const bytes& input) {
    const test_support::stream_ptr in = test_support::temp_stream(input);
    const test_support::stream_ptr out = test_support::temp_stream();
    {
        quiet_stderr quiet;
        compress(in.get(), out.get(), static_cast<std::uint32_t>(input.size()));
    }
    return test_support::stream_contents(out.get());
}

std::string byte_difference(const bytes& expected, const bytes& got) {
    if (expected == got) return "";
    std::size_t i = 0;
    while (i < expected.size() && i < got.size() && expected[i] == got[i]) ++i;
    std::ostringstream os;
    os << "model " << expected.size() << " bytes, fast " << got.size() << " bytes, first difference at offset "
       << i;
    return os.str();
}

class streams_match_model : public testing::TestWithParam<std::string> {};

TEST_P(streams_match_model, byte_for_byte) {
    const std::vector<input_case>& inputs = family(GetParam());
    if (inputs.empty()) GTEST_SKIP() << "no such files on this machine";
    disagreements found;
    for (const input_case& input : inputs) {
        const bytes expected = compress_stream(model::LZH8_compress, input.data);
        const bytes fast = compress_stream(
            [](std::FILE* in, std::FILE* out, std::uint32_t length) {
                file_stream from(in);
                file_stream to(out);
                lzh8_error error;
                if (!LZH8_compress(from, to, length, true, lzss_settings{0, no_progress}, error))
                    throw std::runtime_error(error.message);
            },
            input.data);
        const std::string difference = byte_difference(expected, fast);
        if (!difference.empty())
            found.add(input.name + ": " + difference + "; input saved as " + saved(GetParam(), input));
    }
    EXPECT_EQ(found.count(), 0u) << "streams differ from the model's, of " << inputs.size() << " inputs:"
                                 << found.text();
}

std::string family_test_name(const testing::TestParamInfo<std::string>& info) { return info.param; }

INSTANTIATE_TEST_SUITE_P(family, tokens_match_model, testing::ValuesIn(differential::input_family_names()),
                         family_test_name);
INSTANTIATE_TEST_SUITE_P(family, streams_match_model, testing::ValuesIn(differential::input_family_names()),
                         family_test_name);
INSTANTIATE_TEST_SUITE_P(family, search_plans_match_model, testing::ValuesIn(differential::input_family_names()),
                         family_test_name);

#if !defined(VORPACK_TEST_ADDRESS_SANITIZER) && !defined(_WIN32)
// Limits this process's address space to what it holds now and `room`
// bytes more; false when that cannot be done.
bool limit_address_space(long room) {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) return false;
    std::fclose(statm);
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + static_cast<rlim_t>(room);
    const rlimit as{limit, limit};
    return setrlimit(RLIMIT_AS, &as) == 0;
}

// How a parse in a child process with `room` bytes of address space beyond
// what the child holds at the start ended: 0 with `expected`'s tokens, 1
// with other tokens, 2 with an ordinary failure (memory), 3 when the limit
// could not be set, 128 + the signal when it was killed. The child compares
// the packed tokens in place, so that nothing but the parse takes memory.
int parse_with_room(const bytes& input, const token_stream& expected, lzss_plan plan, long room) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return 3;
    if (child == 0) {
        if (!limit_address_space(room)) _exit(3);
        token_stream fast;
        lzh8_error error;
        if (!LZH8_LZSS_compress(input.data(), static_cast<std::int32_t>(input.size()), fast, plan, no_progress, error))
            _exit(2);
        const bool same = fast.count == expected.count && fast.size == expected.size &&
                          std::memcmp(fast.bytes, expected.bytes, fast.size) == 0;
        _exit(same ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 3;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

// A worker thread that cannot start costs only speed. In a child process
// whose address space has room for the parse's data but for no thread stack
// (4 MiB), or for one or two (20 MiB), a threaded plan must still give the
// model's tokens and end normally.
TEST(threads_that_cannot_start, leave_their_chunks_to_the_others_or_to_the_calling_thread) {
#if defined(VORPACK_TEST_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#elif defined(_WIN32)
    GTEST_SKIP() << "Windows has no address-space limit for a process";
#else
    const std::vector<input_case>& seams = family("chunk_seams");
    ASSERT_FALSE(seams.empty());
    for (const input_case& input : seams) {
        const token_run expected = tokenize(input.data, model::LZH8_LZSS_compress);
        for (long room_mib : {4L, 20L}) {
            SCOPED_TRACE(input.name + ", " + std::to_string(room_mib) + " MiB of room");
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (!limit_address_space(room_mib * 1024 * 1024)) _exit(3);
                const token_run fast = tokenize(input.data, [](const std::uint8_t* data, std::int32_t n,
                                                               lzss_token*& tokens, std::int32_t& count) {
                    parse_or_throw(data, n, tokens, count, lzss_plan{4, 30000});
                });
                _exit(token_difference(expected, fast).empty() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
            EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not limit its address space";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "tokens differ from the model's (1) or the run failed";
        }
    }
#endif
}

// Success is monotonic in memory, and more workers never turn a parse that
// one thread completes into a failure: a worker thread, its structures, the
// records of its chunks or the guard's suffix array that cannot be had cost
// only speed, and none of them may take the room that the tokens need later.
// Under address-space limits from a little below the least that the
// sequential parse needs to well above it, a parse planned for one or seven
// workers ends normally every time (never by a signal), gives the
// sequential parse's tokens wherever it succeeds, and succeeds at every
// limit above that least. The input is words (short and long matches all
// through, so that every chunk keeps many records), searched by the
// default plan and by the guard alone.
TEST(address_space_limits, success_is_monotonic_and_more_workers_succeed_wherever_one_does) {
#if defined(VORPACK_TEST_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#elif defined(_WIN32)
    GTEST_SKIP() << "Windows has no address-space limit for a process";
#else
    if (test_support::under_emulator())
        GTEST_SKIP() << "an emulator reserves the guest's address space itself";
    bytes words_input;
    test_support::seeded_random random(1812);
    static const char* const words[] = {"the ", "of ", "compression ", "window ", "token ", "match ", "and ",
                                        "stream ", "<item>", "</item>\n", "0x", "a", "b", "c", "\n    "};
    while (words_input.size() < 3000000) {
        const char* w = words[random.below(sizeof words / sizeof words[0])];
        for (; *w != 0; ++w) words_input.push_back(static_cast<std::uint8_t>(*w));
        if (random.below(4) == 0) words_input.push_back(static_cast<std::uint8_t>('0' + random.below(10)));
    }
    const lzss_plan one{1, 3 * LZSS_WINDOW};
    const lzss_plan seven{7, 3 * LZSS_WINDOW};
    // The guard from the first position, whose arrays come and go with the
    // room.
    const search_plan guard{0, 0, 0, 0, chain_keys::by_block};
    const lzss_plan one_guarded{1, 3 * LZSS_WINDOW, guard};
    const lzss_plan seven_guarded{7, 3 * LZSS_WINDOW, guard};
    struct limit_case {
        const char* name;
        lzss_plan one;
        lzss_plan seven;
    };
    for (const limit_case& c : {limit_case{"the default search", one, seven},
                                limit_case{"the guard from the first position", one_guarded, seven_guarded}}) {
        SCOPED_TRACE(c.name);
        const bytes& input = words_input;
        token_stream expected;
        lzh8_error error;
        ASSERT_TRUE(LZH8_LZSS_compress(input.data(), static_cast<std::int32_t>(input.size()), expected, c.one,
                                       no_progress, error)) << error.message;
        constexpr long MIB = 1024 * 1024;
        // The least room (to 1/4 MiB) in which the sequential parse succeeds,
        // were success monotonic; the sweep below checks that it is.
        long low = 0;
        long high = 256 * MIB;
        ASSERT_EQ(parse_with_room(input, expected, c.one, high), 0) << "no room is enough for the sequential parse";
        while (high - low > MIB / 4) {
            const long mid = (low + high) / 2;
            const int outcome = parse_with_room(input, expected, c.one, mid);
            ASSERT_NE(outcome, 3) << "the child could not limit its address space";
            ASSERT_TRUE(outcome == 0 || outcome == 2) << "the sequential parse ended with " << outcome;
            (outcome == 0 ? high : low) = mid;
        }
        for (long room = high - 2 * MIB; room <= high + 12 * MIB; room += MIB) {
            if (room < 0) continue;
            for (const lzss_plan& plan : {c.one, c.seven}) {
                SCOPED_TRACE("room " + std::to_string(room) + " bytes, " + std::to_string(plan.workers) +
                             " workers, the sequential parse needing " + std::to_string(high));
                const int outcome = parse_with_room(input, expected, plan, room);
                EXPECT_LT(outcome, 128) << "killed by signal " << outcome - 128;
                EXPECT_NE(outcome, 1) << "tokens differ from the sequential parse's";
                if (room >= high) {
                    EXPECT_EQ(outcome, 0) << "failed with more room than the sequential parse needed";
                }
            }
        }
    }
#endif
}

// The programs add the command line, the file handling and the progress
// lines to the streams compared above; the largest input gets more than one
// progress line and, on a machine with several cores, a parallel search.
TEST(programs_match_model, status_output_and_file) {
    std::vector<input_case> inputs = differential::program_sized_inputs();
    for (const input_case& input : family("files"))
        if (input.name == "large_mixed") inputs.push_back(input);
    test_support::scratch_dir dir;
    for (const input_case& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string in = (dir / (input.name + ".in")).string();
        const std::string fast_out = (dir / (input.name + ".fast")).string();
        const std::string plain_out = (dir / (input.name + ".plain")).string();
        test_support::write_file(in, input.data);
        const test_support::program_result fast = test_support::run_program({product_program, in, fast_out});
        const test_support::program_result plain = test_support::run_program({plain_program, in, plain_out});
        EXPECT_EQ(fast.status, plain.status);
        EXPECT_EQ(fast.out, plain.out);
        EXPECT_EQ(fast.err, plain.err);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(byte_difference(test_support::read_file(plain_out), test_support::read_file(fast_out)), "");
    }
}

}  // namespace
