// Streams made to hurt the decoder: sizes that announce far more than the
// stream holds, codes that would decode far more than their bits allow, and
// tables whose walks run toward their end. Each must end fast with its
// report, leave the output empty and stay within a small memory budget,
// never touching the announced size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stream_builder.h"
#include "unpack_helpers.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes;

// Far below the 4 GiB that the headers announce: the decoder may allocate
// the announced size, but must touch only what it decodes. Under
// AddressSanitizer the allocator itself writes the shadow of every
// allocation (an eighth of it), so the budget holds only without it.
constexpr long MEMORY_BUDGET_KIB = 64 * 1024;
constexpr bool MEMORY_IS_MEASURABLE = !test_support::address_sanitizer;

struct hostile_case {
    const char* name;
    bytes stream;
    std::string report;
};

// Two length symbols: 'a' (code 0) and 511, a copy of 258 (code 1); one
// displen, 0 (distance 1, either bit).
bytes one_copy_tables() {
    return test_support::concat(
        {test_support::length_table_section({0x180, 'a', 511}), test_support::displen_table_section({0x18, 0, 0})});
}

// A chain of node entries with offset 0 and no leaf flag: every bit moves
// one pair further, until the walk runs past the last entry.
std::vector<std::uint16_t> forward_chain(std::size_t entries) { return std::vector<std::uint16_t>(entries, 0); }

std::vector<hostile_case> cases() {
    std::vector<hostile_case> all;
    {
        test_support::bit_appender bits;
        bits.put(0, 3);
        all.push_back({"4 GiB announced, three bytes of body",
                       test_support::concat({test_support::long_header(0xFFFFFFFF), one_copy_tables(), bits.to_bytes()}),
                       test_support::eof_report("get_byte")});
    }
    {
        // 2 bits per 258 bytes: 16 KiB of body decode to about 4 MiB, then
        // the bits run out long before the announced size.
        test_support::bit_appender bits;
        bits.put_code("0");
        for (int i = 0; i < 8 * 16384 / 2 - 1; ++i) bits.put_code("11");
        all.push_back({"copies far beyond what the body can hold",
                       test_support::concat({test_support::long_header(0xFFFFFFFF), one_copy_tables(), bits.to_bytes()}),
                       test_support::eof_report("get_byte")});
    }
    {
        test_support::bit_appender bits;
        bits.put(0, 32);
        all.push_back({"length table walk runs to its end",
                       test_support::concat({test_support::long_header(0xFFFFFFFF),
                                          test_support::length_table_section(forward_chain(1023)),
                                          test_support::displen_table_section({0x18, 0, 0}), bits.to_bytes(4),
                                          bytes(1024, 0)}),
                       test_support::decoder_report("corrupt length table")});
    }
    {
        test_support::bit_appender bits;
        bits.put_code("0");  // 'a'
        bits.put_code("1");  // a copy: then the displen walk
        bits.put(0, 32);
        all.push_back({"displen table walk runs to its end",
                       test_support::concat({test_support::long_header(0xFFFFFFFF),
                                          test_support::length_table_section({0x180, 'a', 511}),
                                          test_support::displen_table_section(std::vector<std::uint8_t>(63, 0)),
                                          bits.to_bytes(4), bytes(64, 0)}),
                       test_support::decoder_report("corrupt displen table")});
    }
    {
        // The walk would fail, but the bits it needs are not in the file:
        // the missing byte is reported, as a byte-at-a-time reader would.
        all.push_back({"walk toward the end with the bits missing",
                       test_support::concat({test_support::long_header(0xFFFFFFFF),
                                          test_support::length_table_section(forward_chain(1023)),
                                          test_support::displen_table_section({0x18, 0, 0}), bytes(8, 0)}),
                       test_support::eof_report("get_byte")});
    }
    return all;
}

// A 32-bit system cannot hold the 4 GiB announced: there every one of these
// streams ends with the allocation's report, before any of it is read.
constexpr bool ANNOUNCED_SIZE_FITS = sizeof(std::size_t) >= 8;

TEST(HostileStreams, EndFastWithTheirReportWithinSmallMemory) {
    for (hostile_case c : cases()) {
        SCOPED_TRACE(c.name);
        if (!ANNOUNCED_SIZE_FITS)
            c.report = test_support::decoder_call_report("malloc: Cannot allocate memory");
        test_support::scratch_dir dir;
        test_support::write_file(dir / "in", c.stream);
        const test_support::program_result result =
            test_support::run_program({VORUNPACK_PATH, (dir / "in").string(), (dir / "out").string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(test_support::matches(result.err, c.report)) << "stderr: " << result.err;
        EXPECT_EQ(fs::file_size(dir / "out"), 0u);
        if (MEMORY_IS_MEASURABLE) {
            EXPECT_LT(result.peak_kib, MEMORY_BUDGET_KIB) << "peak " << result.peak_kib << " KiB";
        }
        std::printf("%s: peak %ld KiB\n", c.name, result.peak_kib);
    }
}

}  // namespace
