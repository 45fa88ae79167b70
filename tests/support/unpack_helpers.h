// Shared pieces of the tests that run vorunpack on streams (tests/programs/vorunpack
// and tests/programs/cli): one run of the program on given input bytes, the shapes of
// its reports, and the hand-written code tables that the hand-built streams
// use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gtest_support.h"
#include "stream_builder.h"

namespace test_support {

using test_support::bytes;

inline const std::string unpack_program = VORUNPACK_PATH;

// The bytes of tests/fixtures/`name`.
bytes fixture(const std::string& name);

// One run of `vorunpack in out` in a fresh directory. The output file holds
// stale bytes beforehand, so that a run which fails to truncate it shows.
struct unpack_run {
    test_support::program_result result;
    std::optional<bytes> output;  // empty optional: no output file afterwards
};
unpack_run unpack(const bytes& input);

// Regular expressions for whole standard-error texts: a short read at the
// end of the input in the file reader `function`, and a check of the
// decoder that failed with `message`.
std::string eof_report(const std::string& function);
std::string decoder_report(const std::string& message);
// The same for a failed call of the decoder's, `call` and its error text
// ("malloc: Cannot allocate memory").
std::string decoder_call_report(const std::string& call);

// A complete run: status 0, silent, the output holds exactly `expected`.
void expect_decoded(const unpack_run& run, const bytes& expected);
// A failure after the output was opened: status 1, nothing on standard
// output, one report matching `pattern`, and an empty output file.
void expect_failed(const unpack_run& run, const std::string& pattern);

// Hand-written code tables: the entries e[1], e[2], ... and the code of each
// symbol they hold, worked out by hand from the entries.
struct length_table {
    std::vector<std::uint16_t> entries;
    test_support::code_map codes;
};
struct displen_table {
    std::vector<std::uint8_t> entries;
    test_support::code_map codes;
};

// Literals 'a' and 'b', length symbols 256 (3 bytes) and 511 (258 bytes).
length_table four_symbol_lengths();
// Displens 0, 1, 2, 5, 9 and 16: 11 entries.
displen_table six_displens();
// A single symbol: a root with both children leaves holding it.
length_table one_length_symbol(std::uint16_t symbol);
displen_table one_displen(std::uint8_t displen);

// Tables whose walk for the code 0001 takes large pair offsets down to the
// table's last slot (e[1023] holding 'Z', e[63] holding displen 0), and for
// 0000 leads past that slot.
length_table deepest_lengths();
displen_table deepest_displens();

// header + length table section + displen table section + token bits padded
// to a whole word, as the compressor would lay them out.
bytes assemble(const bytes& header, const length_table& lengths, const displen_table& displens,
               const test_support::token_bits& tokens);

}  // namespace test_support
