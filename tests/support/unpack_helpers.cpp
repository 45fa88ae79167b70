#include "unpack_helpers.h"

#include <filesystem>

namespace test_support {

using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

bytes fixture(const std::string& name) { return read_file(std::filesystem::path(FIXTURE_DIR) / name); }

unpack_run unpack(const bytes& input) {
    scratch_dir dir;
    write_file(dir / "in.lzh8", input);
    write_file(dir / "out.bin", std::string("stale bytes from an earlier run"));
    unpack_run run{test_support::run_program({unpack_program, (dir / "in.lzh8").string(), (dir / "out.bin").string()}),
                   std::nullopt};
    if (std::filesystem::exists(dir / "out.bin")) run.output = read_file(dir / "out.bin");
    return run;
}

std::string eof_report(const std::string& function) { return test_support::eof_pattern("file_io.cpp", function, "fread"); }

std::string decoder_report(const std::string& message) {
    return test_support::message_pattern("lzh8_decode.cpp", "analyze_LZH8", message);
}

std::string decoder_call_report(const std::string& call) {
    return test_support::report_pattern("lzh8_decode.cpp", "analyze_LZH8", call);
}

void expect_decoded(const unpack_run& run, const bytes& expected) {
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "");
    ASSERT_TRUE(run.output.has_value());
    EXPECT_EQ(run.output->size(), expected.size());
    EXPECT_TRUE(*run.output == expected) << "decoded bytes differ";
}

void expect_failed(const unpack_run& run, const std::string& pattern) {
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.out, "");
    EXPECT_TRUE(test_support::matches(run.result.err, pattern)) << "stderr: " << run.result.err << "pattern: " << pattern;
    ASSERT_TRUE(run.output.has_value()) << "the output file should exist";
    EXPECT_EQ(run.output->size(), 0u) << "the output file should be empty";
}

length_table four_symbol_lengths() {
    // e[1]: both children nodes, pair offset 0 -> e[2], e[3].
    // e[2]: both children leaves, offset 0 -> e[4], e[5].
    // e[3]: both children leaves, offset 1 -> pair 1 + 1 + 1 = 3: e[6], e[7].
    return {{0x000, 0x180, 0x181, 'a', 'b', 256, 511}, {{'a', "00"}, {'b', "01"}, {256, "10"}, {511, "11"}}};
}

displen_table six_displens() {
    // e[1]: both nodes, offset 0 -> e[2], e[3].
    // e[2]: both leaves, offset 0 -> e[4] = 0, e[5] = 1.
    // e[3]: bit-0 child a leaf, offset 1 -> e[6] = 2, node e[7].
    // e[7]: bit-0 child a leaf, offset 0 -> pair 3 + 0 + 1: e[8] = 5, node e[9].
    // e[9]: both leaves, offset 0 -> pair 4 + 0 + 1: e[10] = 9, e[11] = 16.
    return {{0x00, 0x18, 0x11, 0, 1, 2, 0x10, 5, 0x18, 9, 16},
            {{0, "00"}, {1, "01"}, {2, "10"}, {5, "110"}, {9, "1110"}, {16, "1111"}}};
}

length_table one_length_symbol(std::uint16_t symbol) { return {{0x180, symbol, symbol}, {{symbol, "1"}}}; }

displen_table one_displen(std::uint8_t displen) { return {{0x18, displen, displen}, {{displen, "1"}}}; }

// A length table of all 1023 entries whose walk for the code 0001 takes the
// largest pair offset three times and ends at e[1023], the table's last slot.
// 0000 leads past the last slot instead.
length_table deepest_lengths() {
    std::vector<std::uint16_t> entries(1023, 0);
    auto e = [&](std::size_t index) -> std::uint16_t& { return entries[index - 1]; };
    e(1) = 0x07F;    // offset 127: children at 2 * (0 + 128) = 256
    e(256) = 0x07F;  // 2 * (128 + 128) = 512
    e(512) = 0x07F;  // 2 * (256 + 128) = 768
    e(768) = 0x0FE;  // bit-1 child a leaf, offset 126: 2 * (384 + 127) + 1 = 1023
    e(1023) = 'Z';
    return {entries, {{'Z', "0001"}}};
}

// The same for the displen table: 63 entries, 0001 ends at e[63], which holds
// displen 0.
displen_table deepest_displens() {
    std::vector<std::uint8_t> entries(63, 0);
    auto e = [&](std::size_t index) -> std::uint8_t& { return entries[index - 1]; };
    e(1) = 0x07;   // offset 7: children at 2 * (0 + 8) = 16
    e(16) = 0x07;  // 2 * (8 + 8) = 32
    e(32) = 0x07;  // 2 * (16 + 8) = 48
    e(48) = 0x0E;  // bit-1 child a leaf, offset 6: 2 * (24 + 7) + 1 = 63
    e(63) = 0;
    return {entries, {{0, "0001"}}};
}

bytes assemble(const bytes& header, const length_table& lengths, const displen_table& displens,
               const test_support::token_bits& tokens) {
    return test_support::concat({header, test_support::length_table_section(lengths.entries),
                              test_support::displen_table_section(displens.entries), tokens.bits().to_bytes(4)});
}

}  // namespace test_support
