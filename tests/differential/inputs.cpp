#include "inputs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace differential {
namespace {

using test_support::seeded_random;
namespace fs = std::filesystem;

// Both windows: the strict build's edge lies inside the nonstrict one's, so
// every family covers both edges whichever build runs it.
constexpr std::int32_t small_window = 32768;
constexpr std::int32_t large_window = 65536;

std::uint8_t random_byte(seeded_random& r) { return static_cast<std::uint8_t>(r.next()); }

using test_support::random_bytes;

// Random bytes that never equal `avoid`, so that a run next to them keeps
// its exact length.
bytes random_bytes_except(seeded_random& r, std::size_t n, std::uint8_t avoid) {
    bytes out(n);
    for (std::uint8_t& b : out) {
        do b = random_byte(r);
        while (b == avoid);
    }
    return out;
}

using test_support::from_alphabet;

// Words from a small vocabulary with spaces, commas and line breaks: many
// short and medium matches among many equally long candidates.
bytes text_like(seeded_random& r, std::size_t n) {
    static constexpr std::array<std::string_view, 40> words = {
        "the",    "of",     "and",     "to",     "in",      "a",       "is",      "that",
        "for",    "it",     "as",      "was",    "with",    "be",      "by",      "on",
        "not",    "he",     "this",    "are",    "or",      "his",     "from",    "at",
        "which",  "but",    "have",    "an",     "had",     "they",    "you",     "were",
        "stream", "window", "decoder", "length", "symbol",  "table",   "distance", "literal"};
    bytes out;
    while (out.size() < n) {
        const std::string_view word = words[r.below(words.size())];
        const bool capital = r.below(12) == 0;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = word[i];
            if (i == 0 && capital) c = static_cast<char>(c - 'a' + 'A');
            out.push_back(static_cast<std::uint8_t>(c));
        }
        const std::uint32_t gap = r.below(20);
        if (gap == 0)
            out.push_back('\n');
        else if (gap == 1) {
            out.push_back(',');
            out.push_back(' ');
        } else if (gap == 2) {
            out.push_back('.');
            out.push_back('\n');
        } else
            out.push_back(' ');
    }
    out.resize(n);
    return out;
}

void append(bytes& out, const bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void append_run(bytes& out, std::size_t n, std::uint8_t value) { out.insert(out.end(), n, value); }

// Appends `length` bytes copied from `distance` back one at a time, as a
// back-reference would produce them (overlapping copies repeat).
void append_copy(bytes& out, std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
}

bytes repeated(const bytes& pattern, std::size_t n) {
    bytes out;
    while (out.size() < n) append(out, pattern);
    out.resize(n);
    return out;
}

std::vector<input_case> runs() {
    seeded_random r(0x52554E53);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 20; ++n) lengths.push_back(n);
    for (std::size_t n = 21; n <= 600; n += 17) lengths.push_back(n);
    for (std::size_t base : {258u, 516u, 774u, 1032u})
        for (std::size_t n = base - 3; n <= base + 3; ++n) lengths.push_back(n);
    std::vector<input_case> out;
    const std::array<std::uint8_t, 3> values = {0x61, 0x00, 0xFF};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::size_t n = lengths[i];
        const std::uint8_t v = values[i % values.size()];
        bytes alone;
        append_run(alone, n, v);
        out.push_back({"run_" + std::to_string(n), alone});
        bytes framed = random_bytes_except(r, 5, v);
        append_run(framed, n, v);
        append(framed, random_bytes_except(r, 3, v));
        out.push_back({"run_" + std::to_string(n) + "_framed", framed});
    }
    // Many runs of one byte value in one window: older runs are candidates
    // as long as the current one until its end.
    for (auto [first, last] : {std::pair{1, 100}, std::pair{250, 270}, std::pair{510, 530}}) {
        bytes many;
        for (int n = first; n <= last; ++n) {
            append_run(many, static_cast<std::size_t>(n), n % 2 == 0 ? 'x' : 'y');
            append(many, from_alphabet(r, 3, "0123456789"));
        }
        out.push_back({"runs_" + std::to_string(first) + "_to_" + std::to_string(last), many});
    }
    bytes long_run;
    append_run(long_run, 70000, 'r');
    out.push_back({"run_70000", long_run});
    bytes run_then_text;
    append_run(run_then_text, large_window + 1, 0);
    append(run_then_text, text_like(r, 3000));
    out.push_back({"run_65537_then_text", run_then_text});
    bytes far_runs;
    append_run(far_runs, 300, 'q');
    append(far_runs, random_bytes_except(r, 40000, 'q'));
    append_run(far_runs, 300, 'q');
    out.push_back({"two_runs_far_apart", far_runs});
    return out;
}

std::vector<input_case> periods() {
    seeded_random r(0x50455249);
    std::vector<input_case> out;
    for (std::size_t p = 1; p <= 17; ++p) {
        const bytes pattern = random_bytes(r, p);
        const bytes two_letter = from_alphabet(r, p, "ab");
        for (std::size_t total : {2 * p + 1, std::size_t{259}, std::size_t{600}, std::size_t{5000}}) {
            const std::string tag = std::to_string(p) + "_" + std::to_string(total);
            out.push_back({"period_" + tag, repeated(pattern, total)});
            out.push_back({"period_ab_" + tag, repeated(two_letter, total)});
        }
        bytes framed = random_bytes(r, 7);
        append(framed, repeated(pattern, 777));
        append(framed, random_bytes(r, 2));
        out.push_back({"period_" + std::to_string(p) + "_framed", framed});
    }
    return out;
}

std::vector<input_case> window_edges() {
    seeded_random r(0x45444745);
    std::vector<input_case> out;
    const std::array<std::size_t, 6> distances = {small_window - 1, small_window,     small_window + 1,
                                                  large_window - 1, large_window, large_window + 1};
    for (std::size_t d : distances) {
        const std::string tag = std::to_string(d);
        for (std::size_t length : {3u, 4u, 258u, 600u}) {
            // The block at 100, its copy exactly d bytes later.
            const bytes block = random_bytes(r, length);
            bytes data = random_bytes(r, 100);
            append(data, block);
            append(data, random_bytes(r, d - length));
            append(data, block);
            append(data, random_bytes(r, 50));
            out.push_back({"copy_" + std::to_string(length) + "_at_" + tag, data});
        }
        {
            // Two equal candidates, d and d - 45 back: only the newer one
            // may be used once d leaves the window.
            const bytes block = random_bytes(r, 40);
            bytes data = random_bytes(r, 100);
            append(data, block);
            append(data, random_bytes(r, 5));
            append(data, block);
            while (data.size() < 100 + d) data.push_back(random_byte(r));
            append(data, block);
            append(data, random_bytes(r, 30));
            out.push_back({"two_candidates_at_" + tag, data});
        }
        {
            // The older candidate is longer: it wins while it is in the window.
            const bytes block = random_bytes(r, 20);
            bytes data = random_bytes(r, 100);
            append(data, block);
            data.push_back('X');
            append(data, random_bytes(r, 9));
            append(data, block);
            data.push_back('Y');
            while (data.size() < 100 + d) data.push_back(random_byte(r));
            append(data, block);
            data.push_back('X');
            append(data, random_bytes(r, 30));
            out.push_back({"longer_older_at_" + tag, data});
        }
        {
            // A run whose older copy sits at the edge.
            bytes data = random_bytes_except(r, 100, 'e');
            append_run(data, 300, 'e');
            while (data.size() < 100 + d) {
                const std::uint8_t b = random_byte(r);
                if (b != 'e') data.push_back(b);
            }
            append_run(data, 300, 'e');
            out.push_back({"run_copy_at_" + tag, data});
        }
    }
    // Two-letter data just longer than each window: candidates of every
    // length everywhere, including exactly at the edge.
    for (std::size_t w : {std::size_t{small_window}, std::size_t{large_window}})
        out.push_back({"ab_across_" + std::to_string(w), from_alphabet(r, w + 2000, "ab")});
    return out;
}

std::vector<input_case> match_lengths() {
    seeded_random r(0x4C454E47);
    std::vector<input_case> out;
    for (std::size_t length : {2u, 3u, 4u, 5u, 255u, 256u, 257u, 258u, 259u, 260u, 261u, 515u, 516u, 517u,
                               518u, 519u, 773u, 774u, 775u, 776u, 1000u}) {
        const std::string tag = std::to_string(length);
        const bytes block = random_bytes(r, length);
        bytes far = random_bytes(r, 50);
        append(far, block);
        append(far, random_bytes(r, 200));
        append(far, block);
        append(far, random_bytes(r, 20));
        out.push_back({"copy_" + tag + "_far", far});
        bytes adjacent = random_bytes(r, 50);
        append(adjacent, block);
        append(adjacent, block);
        append(adjacent, random_bytes(r, 20));
        out.push_back({"copy_" + tag + "_adjacent", adjacent});
        for (std::size_t d : {2u, 3u, 5u}) {
            bytes overlapping = random_bytes(r, 10);
            append_copy(overlapping, d, length);
            append(overlapping, random_bytes(r, 10));
            out.push_back({"copy_" + tag + "_overlapping_" + std::to_string(d), overlapping});
        }
    }
    return out;
}

std::vector<input_case> input_ends() {
    seeded_random r(0x454E4453);
    std::vector<input_case> out;
    const bytes block = random_bytes(r, 600);
    for (std::size_t k : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 255u, 256u, 257u, 258u, 259u, 260u, 261u, 262u, 516u, 517u}) {
        const std::string tag = std::to_string(k);
        bytes into_copy = random_bytes(r, 30);
        append(into_copy, block);
        into_copy.insert(into_copy.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(k));
        out.push_back({"ends_" + tag + "_into_copy", into_copy});
        bytes into_period = random_bytes(r, 9);
        append_copy(into_period, 3, k + 3);
        out.push_back({"ends_" + tag + "_into_period", into_period});
        bytes after_copy = block;
        after_copy.insert(after_copy.end(), block.begin(), block.begin() + 300);
        append(after_copy, random_bytes(r, k % 4));
        out.push_back({"ends_" + tag + "_after_copy", after_copy});
    }
    for (std::string_view tiny : {"", "a", "aa", "aaa", "aaaa", "aaaaa", "ab", "aba", "abab", "ababa", "ababab",
                                  "abcabc", "abcXabcYabc", "aaaab", "abcabcabcabc"}) {
        out.push_back({"tiny_" + std::string(tiny), bytes(tiny.begin(), tiny.end())});
    }
    return out;
}

std::vector<input_case> small_alphabets() {
    seeded_random r(0x414C5048);
    std::vector<input_case> out;
    for (std::string_view alphabet : {std::string_view("ab"), std::string_view("acgt")}) {
        for (std::size_t n : {1u, 2u, 3u, 4u, 10u, 100u, 1000u, 5000u, 33000u, 70000u})
            out.push_back({std::string(alphabet) + "_" + std::to_string(n), from_alphabet(r, n, alphabet)});
    }
    return out;
}

std::vector<input_case> text() {
    seeded_random r(0x54455854);
    std::vector<input_case> out;
    for (std::size_t n : {10u, 100u, 1000u, 20000u, 100000u})
        out.push_back({"text_" + std::to_string(n), text_like(r, n)});
    return out;
}

std::vector<input_case> random_data() {
    seeded_random r(0x52414E44);
    std::vector<input_case> out;
    for (std::size_t n = 0; n <= 12; ++n) out.push_back({"random_" + std::to_string(n), random_bytes(r, n)});
    for (std::size_t n : {100u, 1000u, 5000u, 70000u})
        out.push_back({"random_" + std::to_string(n), random_bytes(r, n)});
    return out;
}

// Segments of every kind one after another, with copies of earlier
// content at distances near the windows, near 258 and anywhere.
std::vector<input_case> mixtures() {
    std::vector<input_case> out;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        seeded_random r(0x4D495800 + seed);
        const std::size_t target = 20000 + r.below(130000);
        bytes data;
        while (data.size() < target) {
            switch (r.below(7)) {
            case 0: append(data, random_bytes(r, 1 + r.below(3000))); break;
            case 1: append(data, text_like(r, 1 + r.below(5000))); break;
            case 2: append_run(data, 1 + r.below(700), random_byte(r)); break;
            case 3: append(data, repeated(random_bytes(r, 1 + r.below(17)), 1 + r.below(2000))); break;
            case 4: append(data, from_alphabet(r, 1 + r.below(3000), "acgt")); break;
            default: {
                if (data.empty()) break;
                static constexpr std::array<std::int32_t, 10> near = {
                    small_window - 1, small_window, small_window + 1, large_window - 1, large_window,
                    large_window + 1, 257, 258, 259, 1};
                std::size_t d = r.below(2) == 0 ? static_cast<std::size_t>(near[r.below(near.size())])
                                                : 1 + r.below(static_cast<std::uint32_t>(data.size()));
                if (d > data.size()) d = data.size();
                append_copy(data, d, 3 + r.below(1000));
                break;
            }
            }
        }
        out.push_back({"mixture_" + std::to_string(seed), data});
    }
    return out;
}

// Stretches of one byte and of periods 2 and 3 long enough to be searched
// as whole stretches rather than position by position (16 bytes and more),
// next to ones just too short: many of them in one window, stretches whose
// continuations agree for a while (so that a match runs on past the end of
// a stretch), stretches that end the input, and one a window back.
std::vector<input_case> stretches() {
    seeded_random r(0x53545245);
    std::vector<input_case> out;
    for (std::size_t period : {1u, 2u, 3u}) {
        const bytes unit = period == 1 ? bytes{'s'} : period == 2 ? bytes{'a', 'b'} : bytes{'x', 'y', 'z'};
        const std::string tag = std::to_string(period);
        for (std::size_t length : {15u, 16u, 17u, 30u, 31u, 32u, 33u, 34u, 35u, 40u, 64u, 100u, 257u, 258u, 259u,
                                   260u, 300u}) {
            // The same stretch length again and again, each broken by one of
            // a few bytes and then the same few bytes, so that candidates of
            // exactly the query's length match on past the break.
            bytes same;
            while (same.size() < 20000) {
                append(same, repeated(unit, length));
                same.push_back(static_cast<std::uint8_t>('0' + r.below(3)));
                same.push_back(static_cast<std::uint8_t>('0' + r.below(2)));
                append(same, from_alphabet(r, r.below(4), "0123"));
            }
            out.push_back({"same_" + tag + "_" + std::to_string(length), same});
            // Ending the input inside the stretch, after text.
            bytes ending = text_like(r, 700);
            append(ending, repeated(unit, length));
            out.push_back({"ending_" + tag + "_" + std::to_string(length), ending});
        }
        // Lengths all around the thresholds (16 bytes now, 32 before) and
        // the cap, shuffled.
        bytes varied;
        while (varied.size() < 90000) {
            const std::size_t length = r.below(3) == 0 ? (r.below(2) == 0 ? 12 : 28) + r.below(10) : 1 + r.below(400);
            append(varied, repeated(unit, length));
            append(varied, random_bytes(r, 1 + r.below(3)));
        }
        out.push_back({"varied_" + tag, varied});
        // More stretches in one window than any other input: just long
        // enough to be kept as stretches (17 bytes; 33 under the threshold
        // of old), each a region of its own.
        for (std::size_t length : {17u, 33u}) {
            bytes dense;
            while (dense.size() < 140000) {
                append(dense, repeated(unit, length));
                dense.push_back(random_byte(r));
            }
            out.push_back({"dense_" + tag + "_" + std::to_string(length), dense});
        }
        // A stretch exactly a window back (each window), then a random gap.
        for (std::size_t w : {std::size_t{small_window}, std::size_t{large_window}}) {
            bytes edge = random_bytes(r, 50);
            append(edge, repeated(unit, 120));
            edge.push_back('!');
            while (edge.size() < 50 + w) edge.push_back(static_cast<std::uint8_t>('A' + r.below(20)));
            append(edge, repeated(unit, 120));
            edge.push_back('!');
            append(edge, random_bytes(r, 30));
            out.push_back({"edge_" + tag + "_" + std::to_string(w), edge});
        }
    }
    // Lines of words padded with spaces to 80 columns, cut at every point
    // of the padding of the last line.
    bytes lines;
    while (lines.size() < 8000) {
        bytes line = text_like(r, 5 + r.below(50));
        line.resize(79, ' ');
        line.push_back('\n');
        append(lines, line);
    }
    for (std::size_t cut = 0; cut < 80; cut += 3)
        out.push_back({"padded_lines_cut_" + std::to_string(cut),
                       bytes(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(cut))});
    return out;
}

// Where the position just before the query is the newest entry of the
// query's chain, which the strict form passes over: inside short runs and
// periods (of any length, to the input's end), and where two different
// strings land in one bucket, one right after the other (found by searching
// for such pairs of the chains' three- and four-byte keys).
std::vector<input_case> previous_root() {
    seeded_random r(0x50524556);
    std::vector<input_case> out;
    for (std::size_t n = 3; n <= 40; ++n) {
        for (std::uint8_t v : {std::uint8_t{' '}, std::uint8_t{0}}) {
            bytes text_then_run = text_like(r, 400);
            append_run(text_then_run, n, v);
            out.push_back({"text_then_run_" + std::to_string(n) + "_" + std::to_string(v), text_then_run});
        }
        bytes runs;
        while (runs.size() < 6000) {
            append_run(runs, n, ' ');
            append(runs, text_like(r, 1 + r.below(12)));
        }
        out.push_back({"runs_of_" + std::to_string(n), runs});
        bytes pairs;
        while (pairs.size() < 6000) {
            append(pairs, repeated({'-', '='}, n));
            append(pairs, random_bytes(r, 1 + r.below(3)));
        }
        out.push_back({"period_2_of_" + std::to_string(n), pairs});
    }
    // The chains hash the first four bytes of a position, loaded in the
    // host's order, as word * 0x9E3779B1 >> 16, and the first three as
    // key * 0x85EBCA77 >> 15. Strings c0 c1 c2 c3 c4 whose windows at 0 and
    // 1 share a bucket make the position before the newest entry of a chain
    // it is not on (found for a little-endian host; elsewhere they are just
    // more inputs).
    auto bucket4 = [](std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3) {
        return ((c0 | c1 << 8 | c2 << 16 | c3 << 24) * 0x9E3779B1u) >> 16;
    };
    auto bucket3 = [](std::uint32_t c0, std::uint32_t c1, std::uint32_t c2) {
        return ((c0 | c1 << 8 | c2 << 16) * 0x85EBCA77u) >> 15;
    };
    std::vector<bytes> colliding;
    for (std::uint32_t i = 0; i < 4000000 && colliding.size() < 6; ++i) {
        const std::uint32_t c0 = 'a' + i % 26, c1 = 'a' + i / 26 % 26, c2 = 'a' + i / 676 % 26,
                            c3 = 'a' + i / 17576 % 26, c4 = i / 456976 % 256;
        const bool three = colliding.size() % 2 == 1;
        if (three ? bucket3(c0, c1, c2) == bucket3(c1, c2, c3) : bucket4(c0, c1, c2, c3) == bucket4(c1, c2, c3, c4))
            colliding.push_back({static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c1),
                                 static_cast<std::uint8_t>(c2), static_cast<std::uint8_t>(c3),
                                 static_cast<std::uint8_t>(c4)});
    }
    for (std::size_t k = 0; k < colliding.size(); ++k) {
        bytes data;
        while (data.size() < 20000) {
            append(data, colliding[k]);
            append(data, colliding[r.below(static_cast<std::uint32_t>(colliding.size()))]);
            append(data, from_alphabet(r, r.below(5), "abc"));
        }
        out.push_back({"bucket_pair_" + std::to_string(k), data});
        bytes ending = text_like(r, 300);
        append(ending, colliding[k]);
        out.push_back({"bucket_pair_ending_" + std::to_string(k), ending});
    }
    return out;
}

// Inputs on which the parses of consecutive chunks meet late or never: long
// runs and periods whose token phase depends on where a parse starts, long
// copies across chunk boundaries, and incompressible stretches between them.
std::vector<input_case> chunk_seams() {
    seeded_random r(0x5345414D);
    std::vector<input_case> out;
    for (std::size_t period : {1u, 2u, 3u, 5u}) {
        const bytes unit = random_bytes(r, period);
        out.push_back({"never_meeting_" + std::to_string(period), repeated(unit, 150000)});
    }
    bytes copies = random_bytes(r, 3000);
    while (copies.size() < 200000) {
        const std::size_t d = 1 + r.below(static_cast<std::uint32_t>(std::min<std::size_t>(copies.size(), 60000)));
        append_copy(copies, d, 200 + r.below(2000));
        append(copies, random_bytes(r, r.below(40)));
    }
    out.push_back({"long_copies", copies});
    bytes mixed;
    while (mixed.size() < 250000) {
        append_run(mixed, 1 + r.below(5000), random_byte(r));
        append(mixed, random_bytes(r, r.below(3000)));
        append(mixed, text_like(r, r.below(3000)));
    }
    out.push_back({"runs_random_text", mixed});
    return out;
}

// Token arrays that outgrow 2 MiB (more than 524288 tokens, where the array
// moves into a large buffer as it grows) and token bits of every code
// length, so that the packed words of all lengths and the copy of a grown
// array are compared.
std::vector<input_case> token_arrays() {
    seeded_random r(0x544F4B4E);
    std::vector<input_case> out;
    out.push_back({"literals_600000", random_bytes(r, 600000)});
    bytes literals_and_copies = random_bytes(r, 2000);
    while (literals_and_copies.size() < 700000) {
        append(literals_and_copies, random_bytes(r, 200 + r.below(1500)));
        const auto reach = static_cast<std::uint32_t>(std::min<std::size_t>(literals_and_copies.size(), 30000));
        append_copy(literals_and_copies, 1 + r.below(reach), 3 + r.below(300));
    }
    out.push_back({"literals_and_copies_700000", literals_and_copies});
    // Byte k drawn with chance 2^-(k+1): codes from 1 to about 15 bits
    // (the length code of such an input measured 15), many short and long
    // back-references.
    bytes skewed(400000);
    for (std::uint8_t& b : skewed) {
        std::uint8_t k = 0;
        while (k < 40 && r.below(2) == 0) ++k;
        b = static_cast<std::uint8_t>('a' + k);
    }
    out.push_back({"skewed_400000", skewed});
    return out;
}

// Where the chains' walk over stretches decides by periodic lengths alone:
// a query stretch of period 1, 2 or 3 and length k after earlier stretches
// of the same pattern of lengths around k (k - 1 to k + 2), broken by the
// query's own break bytes for 0 to 4 bytes, so that the answer is every one
// of k - 1 (or less), k, k + 1, k + 2 and longer; stretches whose break is
// their own first byte (the bytes at the end are periodic again); period-3
// stretches whose match k - 1 back reaches past their end; and inputs that
// make the budget hand queries to the suffix guard and back.
std::vector<input_case> stretch_ends() {
    seeded_random r(0x53454E44);
    std::vector<input_case> out;
    const bytes breaks = {'#', '%', '&', '+', '@'};
    for (std::size_t period : {1u, 2u, 3u}) {
        const bytes unit = period == 1 ? bytes{'s'} : period == 2 ? bytes{'a', 'b'} : bytes{'x', 'y', 'z'};
        const std::string tag = std::to_string(period);
        for (std::size_t k : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 16u, 100u, 254u, 255u, 256u, 257u, 258u, 259u}) {
            for (std::size_t shared = 0; shared <= 4; ++shared) {
                bytes data = random_bytes(r, 20);
                // Older stretches of every length around k, each followed by
                // `shared` of the query's break bytes and then others.
                for (std::size_t older = k >= 1 ? k - 1 : 0; older <= k + 2; ++older) {
                    append(data, repeated(unit, older));
                    data.insert(data.end(), breaks.begin(), breaks.begin() + static_cast<std::ptrdiff_t>(shared));
                    append(data, random_bytes(r, 3));
                }
                append(data, repeated(unit, k));
                append(data, breaks);
                append(data, random_bytes(r, 5));
                out.push_back({"end_" + tag + "_" + std::to_string(k) + "_shares_" + std::to_string(shared), data});
            }
            // Broken by the pattern's own first byte: the bytes at the end
            // repeat with a period again.
            bytes self = random_bytes(r, 10);
            for (int i = 0; i < 40; ++i) {
                append(self, repeated(unit, k + r.below(3)));
                self.push_back(unit[0]);
                self.push_back(unit[0]);
                append(self, from_alphabet(r, 1 + r.below(3), "xyz"));
            }
            out.push_back({"self_broken_" + tag + "_" + std::to_string(k), self});
        }
    }
    // Strings of period d whose first four bytes repeat with period 3 for
    // exactly d + 1 bytes (the first d bytes of "xxz..." for d = 1 mod 3,
    // of "xyx..." for d = 2 mod 3): the copy d back matches on and on, and
    // its entry at the query's stretch end is not taken in yet.
    for (std::size_t d = 4; d <= 16; ++d) {
        if (d % 3 == 0) continue;
        const bytes three = d % 3 == 1 ? bytes{'x', 'x', 'z'} : bytes{'x', 'y', 'x'};
        const bytes unit = repeated(three, d);
        bytes data = random_bytes(r, 7);
        append(data, repeated(unit, 60 * d));
        append(data, random_bytes(r, 3));
        append(data, repeated(unit, 5 * d + r.below(static_cast<std::uint32_t>(d))));
        append(data, random_bytes(r, 3));
        out.push_back({"period_" + std::to_string(d) + "_of_three", data});
    }
    // Two-letter strings of period 3 broken one byte past, whose copy k - 1
    // back matches on past the break.
    for (std::size_t n : {200u, 2000u, 20000u}) {
        out.push_back({"ab_period_3_" + std::to_string(n), from_alphabet(r, n, "ab")});
        bytes pieces;
        while (pieces.size() < n) {
            append(pieces, repeated({'0', '0', '1'}, 4 + r.below(8)));
            append(pieces, from_alphabet(r, 1 + r.below(4), "01"));
        }
        out.push_back({"001_pieces_" + std::to_string(n), pieces});
    }
    // Stretches longer than the largest offset a slot keeps (by a little,
    // so that an offset that wrapped round would name a position close to
    // the stretch's end), with queries inside, at their end, and after them
    // in a stretch of the same bytes whose match lies deep in the long one.
    for (const bytes& unit : {bytes{'w'}, bytes{'u', 'v'}, bytes{'x', 'y', 'z'}}) {
        for (std::size_t length : {65535u, 65536u, 65537u, 65600u, 65700u, 70001u}) {
            bytes longest = random_bytes(r, 10);
            append(longest, repeated(unit, length));
            append(longest, random_bytes(r, 20));
            append(longest, repeated(unit, 300));
            append(longest, random_bytes(r, 20));
            out.push_back({"longest_" + std::to_string(unit.size()) + "_" + std::to_string(length), longest});
        }
    }
    // Incompressible data next to text, block after block: the choice of
    // chain keys changes back and forth.
    bytes alternating;
    while (alternating.size() < 240000) {
        append(alternating, random_bytes(r, 20000 + r.below(20000)));
        append(alternating, text_like(r, 20000 + r.below(20000)));
    }
    out.push_back({"random_and_text", alternating});
    // Inputs whose chain walks outrun the default budget: the guard answers
    // segments of them, the chains the rest.
    bytes guarded = from_alphabet(r, 150000, "ab");
    append(guarded, text_like(r, 60000));
    append(guarded, from_alphabet(r, 150000, "01"));
    out.push_back({"two_letters_and_text", guarded});
    bytes short_pieces;
    while (short_pieces.size() < 200000) {
        append(short_pieces, from_alphabet(r, 4 + r.below(36), "ab"));
        append(short_pieces, random_bytes(r, 1 + r.below(6)));
    }
    out.push_back({"two_letter_pieces", short_pieces});
    return out;
}

bytes read_capped(const fs::path& path, std::size_t cap) {
    bytes data = test_support::read_file(path);
    if (data.size() > cap) data.resize(cap);
    return data;
}

using test_support::regular_files_in;

// A few programs of moderate size, spread over the directory.
std::vector<fs::path> some_binaries() {
    std::vector<fs::path> fitting;
    for (const fs::path& path : regular_files_in("/usr/bin")) {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (!ec && size >= 30000 && size <= 4000000) fitting.push_back(path);
    }
    std::vector<fs::path> chosen;
    constexpr std::size_t wanted = 4;
    for (std::size_t i = 0; i < wanted && i < fitting.size(); ++i)
        chosen.push_back(fitting[i * fitting.size() / wanted]);
    return chosen;
}

std::vector<input_case> files() {
    std::vector<input_case> out;
    bytes licenses;
    for (const fs::path& path : regular_files_in("/usr/share/common-licenses")) {
        bytes data = read_capped(path, 200000);
        append(licenses, data);
        out.push_back({"license_" + path.filename().string(), std::move(data)});
    }
    if (!licenses.empty()) out.push_back({"licenses_all", licenses});
    bytes first_binary;
    for (const fs::path& path : some_binaries()) {
        bytes data = read_capped(path, 160000);
        if (first_binary.empty()) first_binary = data;
        out.push_back({"binary_" + path.filename().string(), std::move(data)});
    }
    // Larger than two default chunks of either build, so that the default
    // plan of a machine with two or more cores parses in parallel.
    if (!licenses.empty()) {
        bytes large = licenses;
        append(large, first_binary);
        bytes changed = licenses;
        for (std::size_t i = 0; i < changed.size(); i += 997) changed[i] ^= 0x20;
        append(large, changed);
        while (large.size() < 900000) append(large, changed);
        out.push_back({"large_mixed", large});
    }
    return out;
}

using family_maker = std::function<std::vector<input_case>()>;

const std::vector<std::pair<std::string, family_maker>>& families() {
    static const std::vector<std::pair<std::string, family_maker>> all = {
        {"runs", runs},
        {"periods", periods},
        {"window_edges", window_edges},
        {"match_lengths", match_lengths},
        {"input_ends", input_ends},
        {"small_alphabets", small_alphabets},
        {"text", text},
        {"random", random_data},
        {"mixtures", mixtures},
        {"stretches", stretches},
        {"stretch_ends", stretch_ends},
        {"previous_root", previous_root},
        {"chunk_seams", chunk_seams},
        {"token_arrays", token_arrays},
        {"files", files},
    };
    return all;
}

}  // namespace

std::vector<std::string> input_family_names() {
    std::vector<std::string> names;
    for (const auto& [name, maker] : families()) names.push_back(name);
    return names;
}

std::vector<input_case> input_family(const std::string& name) {
    for (const auto& [family, maker] : families())
        if (family == name) return maker();
    throw std::invalid_argument("no input family " + name);
}

std::vector<input_case> program_sized_inputs() {
    seeded_random r(0x50524F47);
    std::vector<input_case> out;
    out.push_back({"empty", {}});
    out.push_back({"one_byte", {0x41}});
    out.push_back({"two_bytes", {0x00, 0xFF}});
    const std::string_view abc = "abcabcabcabc";
    out.push_back({"abcabcabcabc", bytes(abc.begin(), abc.end())});
    out.push_back({"text_5000", text_like(r, 5000)});
    out.push_back({"acgt_20000", from_alphabet(r, 20000, "acgt")});
    out.push_back({"random_1000", random_bytes(r, 1000)});
    bytes run;
    append_run(run, 70000, 0);
    out.push_back({"run_70000", run});
    for (std::size_t d : {std::size_t{small_window}, std::size_t{large_window}}) {
        bytes edge = random_bytes(r, 100);
        append(edge, text_like(r, d - 100));
        append_copy(edge, d, 600);
        out.push_back({"copy_at_" + std::to_string(d), edge});
    }
    bytes periodic = random_bytes(r, 5);
    append_copy(periodic, 5, 3000);
    out.push_back({"period_5", periodic});
    const std::vector<fs::path> licenses = regular_files_in("/usr/share/common-licenses");
    if (!licenses.empty()) out.push_back({"license", read_capped(licenses.front(), 100000)});
    const std::vector<fs::path> binaries = some_binaries();
    if (!binaries.empty()) out.push_back({"binary", read_capped(binaries.front(), 60000)});
    return out;
}

std::string save_for_reproduction(const std::string& name, const bytes& data) {
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec) / "lzh8-differential";
    fs::create_directories(dir, ec);
    std::string file = name;
    for (char& c : file)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) c = '_';
    const fs::path path = dir / file;
    try {
        test_support::write_file(path, data);
    } catch (const std::exception&) {
        return "(could not be saved)";
    }
    return path.string();
}

}  // namespace differential
