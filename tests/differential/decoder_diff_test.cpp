// vorunpack against vorunpack_plain, the model decoder, as whole programs:
// both end the process on a bad stream, so every stream runs through both
// and their exit status, standard output, standard error (with the
// decoder's own file name and line numbers masked) and output file must
// agree. Streams come from the compressors, from a bit-level writer, from
// random bytes, and from cutting and damaging small streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "inputs.h"
#include "stream_builder.h"
#include "test_support.h"

namespace {

using namespace differential;
using namespace test_support;
using test_support::program_result;
using test_support::run_program;
using test_support::seeded_random;
namespace fs = std::filesystem;

enum class outcome { any, decodes, fails };

struct stream_case {
    std::string name;
    bytes stream;
    outcome expected = outcome::any;
    std::optional<bytes> output;  // what a stream that decodes must give
};

// Runs fn(0) .. fn(count - 1) on a few threads. The programs spend most of
// their time starting up, so the runs overlap well. Under a cross build's
// emulator the calling thread does it all, with no other thread alive:
// qemu-user starts a program by forking, and a fork taken while other
// threads run can inherit a lock held by one of them and hang before it
// gets to run the program.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (test_support::under_emulator()) {
        for (std::size_t i = 0; i < count; ++i) fn(i);
        return;
    }
    unsigned threads = std::thread::hardware_concurrency();
    threads = std::clamp(threads, 2u, 8u);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) fn(i);
        });
    for (std::thread& thread : pool) thread.join();
}

// Reports name their place as file:line:function; the two decoders are
// different files, so their own file names and line numbers are masked.
// Reports from the shared support library keep theirs.
std::string mask_decoder_place(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool masked = false;
        for (const char* file : {"lzh8_decode.cpp:", "plain_decoder.cpp:"}) {
            const std::string name = file;
            if (text.compare(i, name.size(), name) != 0) continue;
            std::size_t j = i + name.size();
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            out += "<decoder>:<line>";
            i = j;
            masked = true;
            break;
        }
        if (!masked) out += text[i++];
    }
    return out;
}

struct decoder_run {
    program_result result;
    bool file_exists;
    bytes file;
};

decoder_run decode(const char* program, const fs::path& stream, const fs::path& output) {
    decoder_run run{run_program({program, stream.string(), output.string()}), fs::exists(output), {}};
    if (run.file_exists) run.file = test_support::read_file(output);
    run.result.err = mask_decoder_place(run.result.err);
    return run;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out + "\"";
}

// Empty when both decoders agree and the case's expectation holds.
std::string check(const stream_case& c, const decoder_run& fast, const decoder_run& plain) {
    std::ostringstream os;
    if (fast.result.status != plain.result.status)
        os << " status " << fast.result.status << " vs model " << plain.result.status << ";";
    if (fast.result.out != plain.result.out)
        os << " stdout " << quoted(fast.result.out) << " vs model " << quoted(plain.result.out) << ";";
    if (fast.result.err != plain.result.err)
        os << " stderr " << quoted(fast.result.err) << " vs model " << quoted(plain.result.err) << ";";
    if (fast.file_exists != plain.file_exists)
        os << " output file " << (fast.file_exists ? "exists" : "missing") << ", model's does not;";
    else if (fast.file != plain.file)
        os << " output " << fast.file.size() << " bytes vs model " << plain.file.size() << " bytes, not equal;";
    if (c.expected == outcome::decodes && plain.result.status != 0)
        os << " meant to decode, but the model says " << quoted(plain.result.err) << ";";
    if (c.expected == outcome::fails && (plain.result.status != 1 || plain.result.err.empty()))
        os << " meant to fail, but the model ends with status " << plain.result.status << ";";
    if (c.output && plain.result.status == 0 && plain.file != *c.output)
        os << " the model's output (" << plain.file.size() << " bytes) is not the expected "
           << c.output->size() << " bytes;";
    return os.str();
}

// Runs every case through both decoders; one failure lists the first few
// disagreements, each with the path of its saved stream.
void expect_decoders_agree(const std::vector<stream_case>& cases) {
    ASSERT_FALSE(cases.empty());
    test_support::scratch_dir dir;
    std::vector<std::string> problems(cases.size());
    parallel_for(cases.size(), [&](std::size_t i) {
        const fs::path stream = dir / (std::to_string(i) + ".lzh8");
        test_support::write_file(stream, cases[i].stream);
        const decoder_run fast = decode(VORUNPACK_PATH, stream, dir / (std::to_string(i) + ".fast"));
        const decoder_run plain = decode(VORUNPACK_PLAIN_PATH, stream, dir / (std::to_string(i) + ".plain"));
        problems[i] = check(cases[i], fast, plain);
        std::error_code ignored;
        fs::remove(stream, ignored);
        fs::remove(dir / (std::to_string(i) + ".fast"), ignored);
        fs::remove(dir / (std::to_string(i) + ".plain"), ignored);
    });
    std::size_t failed = 0;
    std::ostringstream report;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (problems[i].empty()) continue;
        if (++failed <= 12)
            report << "\n  " << cases[i].name << ":" << problems[i] << " stream saved as "
                   << save_for_reproduction("decoder-" + cases[i].name + ".lzh8", cases[i].stream);
    }
    EXPECT_EQ(failed, 0u) << "of " << cases.size() << " streams" << report.str();
}

// ---------------------------------------------------------------------------
// Streams from the compressor programs.

// Compresses each input with the given program, in parallel.
std::vector<bytes> compress_all(const char* program, const std::vector<input_case>& inputs) {
    test_support::scratch_dir dir;
    std::vector<bytes> streams(inputs.size());
    std::vector<std::string> errors(inputs.size());
    parallel_for(inputs.size(), [&](std::size_t i) {
        const fs::path in = dir / (std::to_string(i) + ".in");
        const fs::path out = dir / (std::to_string(i) + ".lzh8");
        test_support::write_file(in, inputs[i].data);
        const program_result result = run_program({program, in.string(), out.string()});
        if (result.status != 0)
            errors[i] = inputs[i].name + ": " + result.err;
        else
            streams[i] = test_support::read_file(out);
    });
    for (const std::string& error : errors)
        if (!error.empty()) throw std::runtime_error("compressing failed: " + error);
    return streams;
}

struct build {
    const char* name;
    const char* program;
};
const build builds[] = {{"strict", VORPACK_PATH}, {"nonstrict", VORPACK_NONSTRICT_PATH}};

std::vector<stream_case> compressed_streams() {
    std::vector<input_case> inputs = program_sized_inputs();
    for (const char* family : {"input_ends", "match_lengths", "text"})
        for (input_case& input : input_family(family)) inputs.push_back(std::move(input));
    std::vector<stream_case> cases;
    for (const build& b : builds) {
        const std::vector<bytes> streams = compress_all(b.program, inputs);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            cases.push_back({std::string(b.name) + "_" + inputs[i].name, streams[i], outcome::decodes, inputs[i].data});
    }
    return cases;
}

// One stream of each program for a short input, for cutting and damaging.
bytes compressed(const char* program, const std::string& text) {
    return compress_all(program, {{"input", bytes(text.begin(), text.end())}}).front();
}

// ---------------------------------------------------------------------------
// Hand-built streams.

// A complete code over `symbols`: lengths differ by at most one.
code_table balanced_code(const std::vector<std::uint32_t>& symbols, const table_shape& shape) {
    std::size_t d = 0;
    while ((std::size_t{2} << d) <= symbols.size()) ++d;
    const std::size_t longer = 2 * (symbols.size() - (std::size_t{1} << d));
    std::vector<std::pair<std::uint32_t, int>> lengths;
    for (std::size_t i = 0; i < symbols.size(); ++i)
        lengths.emplace_back(symbols[i], static_cast<int>(i + longer >= symbols.size() ? d + 1 : d));
    return code_from_lengths(lengths, shape);
}

std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t s = first; s <= last; ++s) out.push_back(s);
    return out;
}

std::vector<std::uint32_t> join(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Literals a..p and the length symbols most cases need.
code_table basic_lengths() {
    return balanced_code(join(range('a', 'p'), {256, 257, 258, 260, 300, 400, 511}), length_shape);
}

code_table all_displens() { return balanced_code(range(0, 16), displen_shape); }

bytes assemble(const bytes& header, const code_table& lengths, const code_table& displens, const token_bits& tokens,
               std::size_t length_words = 0, std::size_t displen_words = 0) {
    return concat({header, table_section(lengths, length_shape, length_words),
                   table_section(displens, displen_shape, displen_words), tokens.finish()});
}

stream_case decodes(const std::string& name, const code_table& lengths, const code_table& displens,
                    const token_bits& tokens, std::size_t length_words = 0, std::size_t displen_words = 0) {
    const bytes& out = tokens.decoded();
    return {name,
            assemble(short_header(static_cast<std::uint32_t>(out.size())), lengths, displens, tokens, length_words,
                     displen_words),
            outcome::decodes, out};
}

stream_case fails(const std::string& name, bytes stream) { return {name, std::move(stream), outcome::fails, {}}; }

// A stream that may decode or fail; only the agreement counts.
stream_case either(const std::string& name, bytes stream) { return {name, std::move(stream), outcome::any, {}}; }

// Literals, then repeats of distance 1 up to `size` bytes: enough output
// behind the decoder for every distance.
void fill_output(token_bits& t, std::size_t size) {
    for (char c : std::string("abcdefghijklmnop")) t.literal(static_cast<std::uint8_t>(c));
    t.copy(258, 16);
    while (t.decoded().size() + 258 <= size) t.copy(258, 1 + static_cast<std::uint32_t>(t.decoded().size() % 257));
    for (char c : std::string("ponmlkjihgfedcba")) t.literal(static_cast<std::uint8_t>(c));
}

// Every displen 0..16 at the smallest and largest distance it codes.
void every_displen(token_bits& t) {
    for (std::uint32_t d = 0; d <= 16; ++d) {
        const std::uint32_t smallest = d == 0 ? 1 : (1u << (d - 1)) + 1;
        const std::uint32_t largest = d == 0 ? 1 : 1u << d;
        t.copy(3, smallest);
        t.copy(258, largest);
        t.literal('a');
    }
}

std::vector<stream_case> hand_built_streams() {
    std::vector<stream_case> cases;
    const code_table lengths = basic_lengths();

    {
        token_bits t(lengths, all_displens());
        for (char c : std::string("abcdefghijklmnop")) t.literal(static_cast<std::uint8_t>(c));
        t.copy(3, 1).copy(4, 16).copy(258, 2).copy(5, 7).literal('a').copy(147, 280).copy(258, 1);
        cases.push_back(decodes("literals_and_copies", lengths, all_displens(), t));
    }
    {
        // Codes of 1 to 31 bits in the length table.
        const code_table deep = chain_code(join(range('A', 'Z'), {'a', 'b', 256, 300, 511, 'c'}), length_shape);
        const code_table displens = chain_code(range(0, 5), displen_shape);
        token_bits t(deep, displens);
        for (std::uint32_t s = 'A'; s <= 'Z'; ++s) t.literal(static_cast<std::uint8_t>(s));
        t.literal('a').literal('b').literal('c').copy(3, 2).copy(47, 20).copy(258, 31).literal('c').copy(3, 1);
        cases.push_back(decodes("length_codes_up_to_31_bits", deep, displens, t));
    }
    {
        // Paths that end just before, at and just after the lookup widths
        // of a fast decoder (a chain to 8 bits, then 16 codes of 12).
        std::vector<std::pair<std::uint32_t, int>> chain_then_wide;
        for (int i = 0; i < 8; ++i) chain_then_wide.emplace_back('a' + i, i + 1);
        for (std::uint32_t s = 0; s < 16; ++s) chain_then_wide.emplace_back(s < 13 ? 'A' + s : 256 + s, 12);
        const code_table around = code_from_lengths(chain_then_wide, length_shape);
        std::vector<std::pair<std::uint32_t, int>> displen_lengths;
        for (int i = 0; i < 7; ++i) displen_lengths.emplace_back(i, i + 1);
        for (std::uint32_t d = 7; d < 11; ++d) displen_lengths.emplace_back(d, 9);
        const code_table displens = code_from_lengths(displen_lengths, displen_shape);
        token_bits t(around, displens);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 8; ++i) t.literal(static_cast<std::uint8_t>('a' + i));
            for (std::uint32_t s = 0; s < 13; ++s) t.literal(static_cast<std::uint8_t>('A' + s));
        }
        for (std::uint32_t s = 13; s < 16; ++s)
            for (std::uint32_t distance : {1u, 2u, 3u, 5u, 9u, 17u, 33u, 60u}) t.raw_copy(256 + s, 0, 0).copy(s + 3, distance);
        cases.push_back(decodes("codes_around_lookup_widths", around, displens, t));
    }
    for (const auto& [name, displens] : {std::pair{"displens_0_to_16_balanced", all_displens()},
                                         std::pair{"displens_0_to_16_chained", chain_code(range(0, 16), displen_shape)}}) {
        token_bits t(lengths, displens);
        fill_output(t, 70000);
        every_displen(t);
        cases.push_back(decodes(name, lengths, displens, t));
    }
    {
        // Displens of 17 to 31 carry more extra bits than distance - 1 keeps.
        const code_table displens = chain_code(range(0, 31), displen_shape);
        token_bits t(lengths, displens);
        fill_output(t, 66000);
        for (std::uint32_t d = 17; d <= 31; ++d) {
            const std::uint64_t ones = (std::uint64_t{1} << (d - 1)) - 1;
            t.raw_copy(258, d, 0).raw_copy(300, d, ones).raw_copy(511, d, 0x5A5A5A5A & ones).literal('b');
        }
        cases.push_back(decodes("displens_17_to_31", lengths, displens, t));
        token_bits early(lengths, displens);
        early.literal('a').literal('b').raw_copy(256, 20, (1u << 19) - 1);
        cases.push_back(fails("displen_20_beyond_start",
                              assemble(short_header(100), lengths, displens, early)));
    }
    {
        const code_table only = one_symbol_code('Q', length_shape);
        token_bits t(only, empty_code());
        for (int i = 0; i < 40; ++i) t.bits(static_cast<std::uint64_t>(i % 3 == 0), 1);
        const bytes out(40, 'Q');
        cases.push_back({"one_symbol_length_table", assemble(short_header(40), only, empty_code(), t),
                         outcome::decodes, out});
        const code_table copy_only = one_symbol_code(511, length_shape);
        token_bits first_copy(copy_only, one_symbol_code(1, displen_shape));
        first_copy.bits(0b11, 2);
        cases.push_back(fails("one_symbol_length_table_copy_first",
                              assemble(short_header(10), copy_only, one_symbol_code(1, displen_shape), first_copy)));
    }
    {
        const code_table displens = one_symbol_code(3, displen_shape);
        token_bits t(lengths, displens);
        for (char c : std::string("abcdefgh")) t.literal(static_cast<std::uint8_t>(c));
        t.raw_copy(260, 3, 0b10).literal('a').length_symbol(257).bits(0, 1).bits(0b01, 2);
        // The bit 0 reaches displen 3 as well: distance - 1 = 4 + 1.
        bytes out = t.decoded();
        for (int i = 0; i < 4; ++i) out.push_back(out[out.size() - 6]);
        const bytes stream = assemble(short_header(static_cast<std::uint32_t>(out.size())), lengths, displens, t);
        cases.push_back({"one_symbol_displen_table", stream, outcome::decodes, out});
    }
    {
        token_bits none(empty_code(), empty_code());
        cases.push_back({"empty_tables_size_0", assemble(long_header(0), empty_code(), empty_code(), none),
                         outcome::decodes, bytes{}});
        bytes with_tail = assemble(long_header(0), empty_code(), empty_code(), none);
        with_tail.insert(with_tail.end(), {0xFF, 0xFF, 0xFF, 0xFF});
        cases.push_back({"empty_tables_size_0_then_bytes", with_tail, outcome::decodes, bytes{}});
        cases.push_back(fails("size_0_without_displen_table",
                              concat({long_header(0), table_section(empty_code(), length_shape)})));
        token_bits ones(empty_code(), empty_code());
        ones.bits(0xFFFFFFFF, 32);
        cases.push_back(fails("empty_length_table_size_5", assemble(short_header(5), empty_code(), empty_code(), ones)));
        token_bits t(lengths, empty_code());
        t.literal('a').literal('b').literal('c').length_symbol(258).bits(0xFF, 8);
        cases.push_back(fails("empty_displen_table_with_copy", assemble(short_header(20), lengths, empty_code(), t)));
    }
    {
        token_bits first(lengths, all_displens());
        first.copy(3, 1).literal('a');
        cases.push_back(fails("copy_before_any_byte", assemble(short_header(4), lengths, all_displens(), first)));
        token_bits beyond(lengths, all_displens());
        beyond.literal('a').literal('b').literal('c').copy(5, 4);
        cases.push_back(fails("copy_one_beyond_start", assemble(short_header(8), lengths, all_displens(), beyond)));
        token_bits at(lengths, all_displens());
        at.literal('a').literal('b').literal('c').copy(5, 3);
        cases.push_back(decodes("copy_from_first_byte", lengths, all_displens(), at));
    }
    for (std::uint32_t produced : {300u, 4096u, 40000u, 65535u, 65536u}) {
        // A copy from the first byte and one from a byte before it, with
        // thousands of bytes to go, after `produced` bytes: around the
        // point from which a decoder may stop checking distances.
        for (std::uint32_t distance : {produced, produced + 1}) {
            if (distance > 65536) continue;  // no code names it
            token_bits t(lengths, all_displens());
            fill_output(t, produced - 200);
            while (t.decoded().size() < produced) t.literal(static_cast<std::uint8_t>('a' + t.decoded().size() % 16));
            t.copy(47, distance);
            for (int i = 0; i < 3000; ++i) t.literal(static_cast<std::uint8_t>('a' + i % 11));
            const std::string name = "copy_from_" + std::to_string(distance) + "_back_after_" + std::to_string(produced);
            if (distance <= produced)
                cases.push_back(decodes(name, lengths, all_displens(), t));
            else
                cases.push_back(fails(name, assemble(short_header(produced + 47 + 3000), lengths, all_displens(), t)));
        }
    }
    {
        token_bits t(lengths, all_displens());
        t.literal('a').literal('b').copy(258, 2).copy(258, 1);
        for (std::uint32_t cut : {3u, 200u, 259u, 260u, 517u}) {
            const bytes out(t.decoded().begin(), t.decoded().begin() + cut);
            cases.push_back({"copy_cut_at_size_" + std::to_string(cut),
                             assemble(short_header(cut), lengths, all_displens(), t), outcome::decodes, out});
        }
    }
    {
        // Runs of short literal codes cut at every size near their end,
        // where a decoder that takes two literals per lookup may take only one.
        token_bits t(lengths, all_displens());
        for (int i = 0; i < 40; ++i) t.literal(static_cast<std::uint8_t>('a' + (i * 7) % 16));
        for (std::uint32_t cut = 1; cut <= 24; ++cut) {
            const bytes out(t.decoded().begin(), t.decoded().begin() + cut);
            cases.push_back({"literals_cut_at_size_" + std::to_string(cut),
                             assemble(short_header(cut), lengths, all_displens(), t), outcome::decodes, out});
        }
    }
    {
        token_bits t(lengths, all_displens());
        t.literal('p').literal('o').copy(3, 2);
        cases.push_back({"long_header_size_5", assemble(long_header(5), lengths, all_displens(), t), outcome::decodes,
                         t.decoded()});
        cases.push_back(fails("long_header_size_2_24_short_stream",
                              assemble(long_header(1u << 24), lengths, all_displens(), t)));
        cases.push_back(fails("short_header_largest_size_short_stream",
                              assemble(short_header(0xFFFFFF), lengths, all_displens(), t)));
        cases.push_back(fails("too_few_token_bits",
                              assemble(short_header(static_cast<std::uint32_t>(t.decoded().size() + 40)), lengths,
                                       all_displens(), t)));
        bytes not_lzh8 = assemble(short_header(5), lengths, all_displens(), t);
        not_lzh8[0] = 0x41;
        cases.push_back(fails("type_byte_0x41", not_lzh8));
    }
    {
        token_bits t(lengths, all_displens());
        for (char c : std::string("abcdefghijklmnop")) t.literal(static_cast<std::uint8_t>(c));
        t.copy(47, 9).copy(258, 1);
        cases.push_back(decodes("sections_with_spare_words", lengths, all_displens(), t, 40, 9));
        // 400 words hold more whole entries than the table's 1023; 20 words
        // more than the displen table's 63.
        cases.push_back(decodes("sections_beyond_table_capacity", lengths, all_displens(), t, 400, 20));
        bytes long_field = assemble(short_header(static_cast<std::uint32_t>(t.decoded().size())), lengths, all_displens(), t);
        const std::uint32_t header = 4;
        long_field[header] = 0x60;
        long_field[header + 1] = 0xEA;  // 60000 words, far beyond the file
        cases.push_back(fails("length_section_beyond_file", long_field));

        // The same stream ending in the last byte its tokens use, and one
        // byte shorter.
        bytes exact = assemble(short_header(static_cast<std::uint32_t>(t.decoded().size())), lengths, all_displens(), t);
        exact.resize(exact.size() - t.finish().size() + (t.bit_count() + 7) / 8);
        cases.push_back({"stream_ends_in_last_token_byte", exact, outcome::decodes, t.decoded()});
        exact.pop_back();
        cases.push_back(fails("stream_one_byte_short", exact));
        bytes tail = assemble(short_header(static_cast<std::uint32_t>(t.decoded().size())), lengths, all_displens(), t);
        seeded_random r(0x5441494C);
        for (int i = 0; i < 64; ++i) tail.push_back(static_cast<std::uint8_t>(r.next()));
        cases.push_back({"bytes_after_last_token", tail, outcome::decodes, t.decoded()});
    }
    {
        // A table whose last pair straddles the last entry taken: 4 words
        // hold 12 entries, so e[12] is read and e[13] is not.
        code_table straddling;
        straddling.entries.assign(13, 0);
        straddling.entries[1] = 0x080;  // bit 1: leaf e[3]; bit 0: node e[2]
        straddling.entries[2] = 0x104;  // pair 2 + 4 + 1 = 6: e[12] a leaf, e[13] a node
        straddling.entries[3] = 'a';
        straddling.entries[12] = 'b';
        token_bits t(one_symbol_code('a', length_shape), empty_code());
        t.bits(0b1, 1).bits(0b00, 2).bits(0b1, 1).bits(0b00, 2);
        const bytes good = concat({short_header(4), table_section(straddling, length_shape, 4),
                                   table_section(empty_code(), displen_shape), t.finish()});
        cases.push_back({"pair_straddling_last_entry_taken", good, outcome::decodes, bytes{'a', 'b', 'a', 'b'}});
        t.bits(0b01, 2);
        const bytes bad = concat({short_header(5), table_section(straddling, length_shape, 4),
                                  table_section(empty_code(), displen_shape), t.finish()});
        cases.push_back(fails("walk_beyond_last_entry_taken", bad));

        // The largest pair offsets: the root's children 128 pairs on (the
        // length table) and 8 pairs on (the displen table).
        code_table far_lengths;
        far_lengths.entries.assign(260, 0);
        far_lengths.entries[1] = 0x100 | 127;  // bit 0 leaf e[256], bit 1 node e[257]
        far_lengths.entries[256] = 'a';
        far_lengths.entries[257] = 0x180;  // pair 128 + 0 + 1: e[258], e[259]
        far_lengths.entries[258] = 'b';
        far_lengths.entries[259] = 256;
        far_lengths.codes = {{'a', "0"}, {'b', "10"}, {256, "11"}};
        code_table far_displens;
        far_displens.entries.assign(18, 0);
        far_displens.entries[1] = 0x18 | 7;
        far_displens.entries[16] = 1;
        far_displens.entries[17] = 2;
        far_displens.codes = {{1, "0"}, {2, "1"}};
        token_bits far(far_lengths, far_displens);
        far.literal('a').literal('b').copy(3, 2).literal('b').copy(3, 3).copy(3, 2);
        cases.push_back(decodes("largest_pair_offsets", far_lengths, far_displens, far));
    }
    {
        // Every literal and every length symbol.
        const code_table literals = balanced_code(join(range(0, 255), range(256, 260)), length_shape);
        token_bits t(literals, all_displens());
        for (std::uint32_t b = 0; b < 256; ++b) t.literal(static_cast<std::uint8_t>(b));
        for (std::uint32_t s = 256; s <= 260; ++s) t.raw_copy(s, 8, s & 0x7F);
        cases.push_back(decodes("every_literal", literals, all_displens(), t));
        const code_table copies = balanced_code(join({'a', 'b'}, range(256, 511)), length_shape);
        token_bits c(copies, all_displens());
        c.literal('a').literal('b');
        for (std::uint32_t s = 256; s <= 511; ++s) c.copy(s - 256 + 3, 1 + s % 2);
        cases.push_back(decodes("every_length_symbol", copies, all_displens(), c));
    }
    for (int width : {6, 7, 8}) {
        // Nearly every literal code of one width, as in incompressible
        // data, where a decoder may guess each code's width before it has
        // looked it up. The rest of the code space holds two literals one
        // bit longer, copy lengths two to four bits longer (past 11 bits
        // for width 8), and the guess fails on each of them.
        std::vector<std::pair<std::uint32_t, int>> widths;
        const std::uint32_t fixed = (1u << width) - 2;
        for (std::uint32_t b = 0; b < fixed; ++b) widths.emplace_back(b, width);
        widths.emplace_back(fixed, width + 1);
        widths.emplace_back(fixed + 1, width + 1);
        for (std::uint32_t s : {256u, 257u, 300u}) widths.emplace_back(s, width + 2);
        widths.emplace_back(511, width + 3);
        widths.emplace_back(400, width + 4);
        widths.emplace_back(258, width + 4);
        const code_table one_width = code_from_lengths(widths, length_shape);
        token_bits t(one_width, all_displens());
        seeded_random r(0x46495845u + static_cast<std::uint32_t>(width));
        const std::uint32_t copy_lengths[] = {3, 4, 5, 47, 147, 258};
        while (t.decoded().size() < 9000) {
            const std::uint32_t pick = r.below(100);
            if (pick < 90 || t.decoded().empty()) {
                t.literal(static_cast<std::uint8_t>(r.below(fixed)));
            } else if (pick < 95) {
                t.literal(static_cast<std::uint8_t>(fixed + r.below(2)));
            } else {
                const auto made = static_cast<std::uint32_t>(t.decoded().size());
                t.copy(copy_lengths[r.below(6)], 1 + r.below(made < 65536 ? made : 65536));
            }
        }
        cases.push_back(decodes("literals_of_one_width_" + std::to_string(width), one_width, all_displens(), t));
    }
    return cases;
}

// ---------------------------------------------------------------------------
// Outputs of several hundred KiB, which a decoder may take in stretches
// (making the output's pages present ahead of itself, checking no distance
// once 64 KiB lie behind): the mixtures one after another, and random
// bytes, whose literal codes nearly all have one width. Each also cut and
// damaged three quarters of the way in, far past the first stretches.
std::vector<stream_case> large_streams() {
    bytes mixed;
    for (const input_case& input : input_family("mixtures")) mixed.insert(mixed.end(), input.data.begin(), input.data.end());
    seeded_random r(0x4C415247);
    bytes noise(600000);
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(r.next());
    const std::vector<input_case> inputs = {{"mixtures_joined", mixed}, {"random_600000", noise}};
    std::vector<stream_case> cases;
    for (const build& b : builds) {
        const std::vector<bytes> streams = compress_all(b.program, inputs);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::string name = std::string(b.name) + "_" + inputs[i].name;
            const bytes& stream = streams[i];
            cases.push_back({name, stream, outcome::decodes, inputs[i].data});
            const auto late = static_cast<std::ptrdiff_t>(stream.size() * 3 / 4);
            cases.push_back(fails(name + "_cut", bytes(stream.begin(), stream.begin() + late)));
            bytes damaged = stream;
            damaged[static_cast<std::size_t>(late)] ^= 0x10;
            cases.push_back(either(name + "_damaged", damaged));
        }
    }
    return cases;
}

// ---------------------------------------------------------------------------
// Skewed alphabets: a few literals with short codes among many of one
// longer width, as in data where one byte value stands out. A decoder that
// takes two literals per lookup, or guesses every code's width from the
// width most codes have, meets here lookups whose two short codes add up
// to that width, and codes of that width followed by short ones.

struct code_group {
    std::uint32_t count;
    int width;
};

struct skewed_alphabet {
    const char* name;
    std::vector<code_group> literals;  // in order: the first group's bytes are drawn first
    std::vector<code_group> lengths;   // length symbols, for back-references
};

const skewed_alphabet skewed_alphabets[] = {
    // One byte at probability 1/16, 240 others uniform (here 234 and six
    // length symbols): 4- and 8-bit codes, two 4-bit codes in 8 bits.
    {"one_4_bit_rest_8_bit", {{1, 4}, {234, 8}}, {{6, 8}}},
    // Seven eighths of the code space in 8-bit literals, exactly.
    {"two_4_bit_rest_8_bit", {{2, 4}, {224, 8}}, {}},
    {"one_3_bit_rest_8_bit", {{1, 3}, {218, 8}}, {{6, 8}}},
    // Half of all bytes one value: 1-bit codes next to 1-, 8- and 9-bit ones.
    {"one_1_bit_rest_8_bit", {{1, 1}, {127, 8}}, {{2, 9}}},
    {"one_4_bit_rest_6_bit", {{1, 4}, {59, 6}}, {{1, 7}, {2, 8}}},
    {"two_3_bit_rest_6_bit", {{2, 3}, {46, 6}}, {{2, 6}}},
    {"one_5_bit_rest_7_bit", {{1, 5}, {123, 7}}, {{1, 8}, {2, 9}}},
    {"one_2_bit_rest_7_bit", {{1, 2}, {94, 7}}, {{2, 7}}},
};

std::vector<stream_case> skewed_streams() {
    std::vector<stream_case> cases;
    seeded_random r(0x534B4557);
    for (const skewed_alphabet& alphabet : skewed_alphabets) {
        // Distinct random bytes and length symbols for the groups, in order.
        std::vector<std::uint32_t> bytes_left = range(0, 255);
        for (std::uint32_t i = 0; i < 256; ++i) std::swap(bytes_left[i], bytes_left[i + r.below(256 - i)]);
        std::vector<std::uint32_t> lengths_left = range(256, 511);
        for (std::uint32_t i = 0; i < 256; ++i) std::swap(lengths_left[i], lengths_left[i + r.below(256 - i)]);
        std::vector<std::pair<std::uint32_t, int>> widths;
        std::vector<std::pair<std::uint32_t, int>> literal_widths;
        std::vector<std::uint32_t> length_symbols;
        for (const code_group& g : alphabet.literals)
            for (std::uint32_t i = 0; i < g.count; ++i) {
                literal_widths.emplace_back(bytes_left.at(literal_widths.size()), g.width);
                widths.push_back(literal_widths.back());
            }
        for (const code_group& g : alphabet.lengths)
            for (std::uint32_t i = 0; i < g.count; ++i) {
                length_symbols.push_back(lengths_left.at(length_symbols.size()));
                widths.emplace_back(length_symbols.back(), g.width);
            }
        const code_table code = code_from_lengths(widths, length_shape);

        // Each literal as often as its code's width says (a code of w bits
        // stands for probability 2^-w), so the short ones come in runs;
        // back-references are one token in twenty where there are any.
        std::uint64_t total = 0;
        for (const auto& [symbol, width] : literal_widths) total += std::uint64_t{1} << (16 - width);
        token_bits t(code, all_displens());
        while (t.decoded().size() < 12000) {
            if (!length_symbols.empty() && !t.decoded().empty() && r.below(20) == 0) {
                const std::uint32_t symbol = length_symbols[r.below(static_cast<std::uint32_t>(length_symbols.size()))];
                const auto made = static_cast<std::uint32_t>(t.decoded().size());
                t.copy((symbol & 0xFF) + 3, 1 + r.below(made < 65536 ? made : 65536));
                continue;
            }
            std::uint64_t pick = r.next() % total;
            for (const auto& [symbol, width] : literal_widths) {
                const std::uint64_t w = std::uint64_t{1} << (16 - width);
                if (pick < w) {
                    t.literal(static_cast<std::uint8_t>(symbol));
                    break;
                }
                pick -= w;
            }
        }
        cases.push_back(decodes(std::string("skewed_") + alphabet.name, code, all_displens(), t));
    }
    return cases;
}

// ---------------------------------------------------------------------------
// Random streams.

// A random complete code of `count` symbols (1 gives the one-symbol form)
// drawn from 0..alphabet-1, codes at most max_length bits; redrawn until
// its pair offsets fit.
code_table random_code(seeded_random& r, std::uint32_t count, std::uint32_t alphabet, int max_length,
                       const table_shape& shape) {
    std::vector<std::uint32_t> symbols = range(0, alphabet - 1);
    for (std::uint32_t i = 0; i < alphabet; ++i) std::swap(symbols[i], symbols[i + r.below(alphabet - i)]);
    symbols.resize(count);
    if (count == 1) return one_symbol_code(symbols[0], shape);
    while ((1u << max_length) < count) ++max_length;
    for (;;) {
        std::vector<int> depths{0};
        while (depths.size() < count) {
            const std::size_t pick = r.below(static_cast<std::uint32_t>(depths.size()));
            if (depths[pick] >= max_length) continue;
            const int d = ++depths[pick];
            depths.push_back(d);
        }
        std::vector<std::pair<std::uint32_t, int>> lengths;
        for (std::size_t i = 0; i < count; ++i) lengths.emplace_back(symbols[i], depths[i]);
        try {
            return code_from_lengths(lengths, shape);
        } catch (const std::invalid_argument&) {
            // offsets too large for this shape: draw again
        }
    }
}

// Random valid tables with random token bits, and wholly random bytes
// behind a valid type byte.
std::vector<stream_case> random_streams() {
    std::vector<stream_case> cases;
    seeded_random r(0x47415242);
    for (int i = 0; i < 60; ++i) {
        const code_table lengths =
            random_code(r, 1 + r.below(120), 512, 1 + static_cast<int>(r.below(31)), length_shape);
        const code_table displens = random_code(r, 1 + r.below(16), r.below(4) == 0 ? 32 : 17,
                                                1 + static_cast<int>(r.below(20)), displen_shape);
        token_bits t(lengths, displens);
        const std::uint32_t token_bytes = r.below(300);
        for (std::uint32_t b = 0; b < token_bytes; ++b) t.bits(r.next() & 0xFF, 8);
        const std::uint32_t size = 1 + r.below(3000);
        const bytes header = r.below(4) == 0 ? long_header(size) : short_header(size);
        cases.push_back(either("random_tokens_" + std::to_string(i), assemble(header, lengths, displens, t)));
    }
    for (int i = 0; i < 40; ++i) {
        const std::uint32_t size = 1 + r.below(2000);
        bytes stream = short_header(size);
        const std::uint32_t length_words = 1 + r.below(40);
        stream.push_back(static_cast<std::uint8_t>(length_words - 1));
        stream.push_back(0);
        for (std::uint32_t b = 2; b < 4 * length_words; ++b) stream.push_back(static_cast<std::uint8_t>(r.next()));
        const std::uint32_t displen_words = 1 + r.below(8);
        stream.push_back(static_cast<std::uint8_t>(displen_words - 1));
        for (std::uint32_t b = 1; b < 4 * displen_words; ++b) stream.push_back(static_cast<std::uint8_t>(r.next()));
        const std::uint32_t token_bytes = r.below(400);
        for (std::uint32_t b = 0; b < token_bytes; ++b) stream.push_back(static_cast<std::uint8_t>(r.next()));
        cases.push_back(either("random_tables_" + std::to_string(i), stream));
    }
    return cases;
}

// ---------------------------------------------------------------------------
// Cut and damaged streams.

// Small streams of every shape: short and long header, general, one-symbol
// and empty tables, with and without back-references.
std::vector<std::pair<std::string, bytes>> small_streams() {
    std::vector<std::pair<std::string, bytes>> out;
    out.emplace_back("abcabcabcabc", compressed(VORPACK_PATH, "abcabcabcabc"));
    out.emplace_back("one_byte", compressed(VORPACK_PATH, "A"));
    out.emplace_back("empty", compressed(VORPACK_PATH, ""));
    out.emplace_back("text", compressed(VORPACK_NONSTRICT_PATH,
                                        "the window and the stream, the table and the symbol; the length of the "
                                        "table is the length of the stream, the distance of the window."));
    const code_table lengths = basic_lengths();
    const code_table displens = one_symbol_code(2, displen_shape);
    token_bits t(lengths, displens);
    t.literal('a').literal('b').literal('c').copy(5, 3).copy(4, 4);
    out.emplace_back("long_header_one_symbol_displens",
                     assemble(long_header(static_cast<std::uint32_t>(t.decoded().size())), lengths, displens, t));
    token_bits literals(lengths, all_displens());
    for (int i = 0; i < 30; ++i) literals.literal(static_cast<std::uint8_t>('a' + (i * 5) % 16));
    literals.copy(3, 7);
    out.emplace_back("literals", assemble(short_header(static_cast<std::uint32_t>(literals.decoded().size())), lengths,
                                          all_displens(), literals));
    return out;
}

std::vector<stream_case> truncated_streams() {
    std::vector<stream_case> cases;
    for (const auto& [name, stream] : small_streams())
        for (std::size_t n = 0; n < stream.size(); ++n)
            cases.push_back(either(name + "_first_" + std::to_string(n),
                                   bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n))));
    return cases;
}

// Where the header, the tables and the token bits lie in a stream.
struct layout {
    std::size_t header;
    std::size_t tokens;
};

layout layout_of(const bytes& s) {
    const std::size_t header = (s[1] | s[2] | s[3]) == 0 ? 8 : 4;
    const std::size_t length_section = (std::size_t{s[header]} | std::size_t{s[header + 1]} << 8) * 4 + 4;
    const std::size_t displen_section = std::size_t{s[header + length_section]} * 4 + 4;
    return {header, std::min(s.size(), header + length_section + displen_section)};
}

// The decoded size a header announces; a size of many megabytes only asks
// how much memory the machine has, the same for both decoders.
std::uint64_t announced_size(const bytes& s) {
    if (s.size() < 4) return 0;
    const std::uint32_t short_size = s[1] | s[2] << 8 | s[3] << 16;
    if (short_size != 0 || s.size() < 8) return short_size;
    return std::uint64_t{s[4]} | std::uint64_t{s[5]} << 8 | std::uint64_t{s[6]} << 16 | std::uint64_t{s[7]} << 24;
}

bytes mutate(seeded_random& r, const bytes& base, const layout& at) {
    for (;;) {
        bytes s = base;
        // Mostly the header and the tables, where one bit changes how
        // everything after it is read; a few in the token bits.
        const std::uint32_t where = r.below(100);
        std::size_t first = 0;
        std::size_t last = at.header;
        if (where >= 35 && where < 85) {
            first = at.header;
            last = at.tokens;
        } else if (where >= 85) {
            first = at.tokens;
            last = s.size();
        }
        if (first >= last) continue;
        const std::size_t pos = first + r.below(static_cast<std::uint32_t>(last - first));
        const std::uint32_t kind = r.below(20);
        if (kind < 10) {
            s[pos] = static_cast<std::uint8_t>(s[pos] ^ (1u << r.below(8)));
        } else if (kind < 13) {
            s[pos] = static_cast<std::uint8_t>(s[pos] ^ (1u << r.below(8)));
            const std::size_t other = first + r.below(static_cast<std::uint32_t>(last - first));
            s[other] = static_cast<std::uint8_t>(s[other] ^ (1u << r.below(8)));
        } else if (kind < 16) {
            s[pos] = static_cast<std::uint8_t>(r.next());
        } else if (kind < 18) {
            s[pos] = r.below(2) == 0 ? 0x00 : 0xFF;
        } else if (kind < 19) {
            s.erase(s.begin() + static_cast<std::ptrdiff_t>(pos));
        } else {
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<std::uint8_t>(r.next()));
        }
        if (announced_size(s) <= (1u << 25)) return s;
    }
}

std::vector<stream_case> mutated_streams() {
    std::vector<std::pair<std::string, bytes>> bases = small_streams();
    bases.erase(std::remove_if(bases.begin(), bases.end(), [](const auto& b) { return b.first == "empty"; }),
                bases.end());
    seeded_random words(0x574F5244);
    std::string prose;
    while (prose.size() < 3000)
        prose += std::string(1 + words.below(7), static_cast<char>('a' + words.below(6))) + (words.below(5) == 0 ? "\n" : " ");
    bases.emplace_back("prose_strict", compressed(VORPACK_PATH, prose));
    bases.emplace_back("prose_nonstrict", compressed(VORPACK_NONSTRICT_PATH, prose));
    for (stream_case& c : hand_built_streams())
        if (c.name == "length_codes_up_to_31_bits" || c.name == "displens_17_to_31" ||
            c.name == "codes_around_lookup_widths" || c.name == "literals_of_one_width_8")
            bases.emplace_back(c.name, c.stream);

    std::vector<stream_case> cases;
    seeded_random r(0x4D555441);
    for (const auto& [name, base] : bases) {
        const layout at = layout_of(base);
        for (int i = 0; i < 220; ++i)
            cases.push_back(either(name + "_mutation_" + std::to_string(i), mutate(r, base, at)));
    }
    return cases;
}

// Every `parts`-th case from the `part`-th on: the mutated streams run as
// several tests, each a few minutes at most under an emulator on a loaded
// machine (the whole family took 670 s there), and the parts run side by
// side. Together they are the same cases.
std::vector<stream_case> part_of(std::vector<stream_case> all, std::size_t part, std::size_t parts) {
    std::vector<stream_case> some;
    for (std::size_t i = part; i < all.size(); i += parts) some.push_back(std::move(all[i]));
    return some;
}

constexpr std::size_t MUTATED_PARTS = 4;

// ---------------------------------------------------------------------------

const std::map<std::string, std::function<std::vector<stream_case>()>>& stream_families() {
    static const std::map<std::string, std::function<std::vector<stream_case>()>> all = [] {
        std::map<std::string, std::function<std::vector<stream_case>()>> families = {
            {"compressed", compressed_streams}, {"hand_built", hand_built_streams}, {"random", random_streams},
            {"truncated", truncated_streams},   {"skewed", skewed_streams},         {"large", large_streams},
        };
        for (std::size_t part = 0; part < MUTATED_PARTS; ++part)
            families["mutated_part" + std::to_string(part + 1)] = [part] {
                return part_of(mutated_streams(), part, MUTATED_PARTS);
            };
        return families;
    }();
    return all;
}

class decoders_agree : public testing::TestWithParam<std::string> {};

TEST_P(decoders_agree, on_every_stream) { expect_decoders_agree(stream_families().at(GetParam())()); }

std::string family_name(const testing::TestParamInfo<std::string>& param) { return param.param; }

INSTANTIATE_TEST_SUITE_P(streams, decoders_agree,
                         testing::Values("compressed", "hand_built", "random", "truncated", "mutated_part1",
                                         "mutated_part2", "mutated_part3", "mutated_part4", "skewed", "large"),
                         family_name);

}  // namespace
