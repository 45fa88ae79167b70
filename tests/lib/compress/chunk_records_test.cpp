#include "lib/compress/parse/chunk_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

lzss_token literal(std::uint8_t byte) { return lzss_token{0, byte, 0}; }
lzss_token reference(std::int32_t length, std::int32_t distance) {
    return lzss_token{1, static_cast<std::uint8_t>(length - LZH8_MIN_MATCH), static_cast<std::uint16_t>(distance - 1)};
}

// The records a chunk's tokens must become: back-references as they are,
// each stretch of literals one run record, split every LITERAL_RUN_MAX.
std::vector<lzss_token> expected_records(const std::vector<lzss_token>& tokens) {
    std::vector<lzss_token> records;
    bool run_open = false;
    for (const lzss_token& t : tokens) {
        if (t.kind != 0) {
            records.push_back(t);
            run_open = false;
        } else if (run_open && records.back().distance < LITERAL_RUN_MAX) {
            ++records.back().distance;
        } else {
            records.push_back(lzss_token{LITERAL_RUN, 0, 1});
            run_open = true;
        }
    }
    return records;
}

struct sequence {
    const char* name;
    std::vector<lzss_token> tokens;
};

std::vector<sequence> sequences() {
    std::vector<sequence> all;
    all.push_back({"one literal", {literal('a')}});
    all.push_back({"one reference", {reference(3, 1)}});
    // A stretch one past the longest run, and one exactly that long.
    all.push_back({"literals past one run", std::vector<lzss_token>(LITERAL_RUN_MAX + 1, literal('x'))});
    all.push_back({"literals of exactly one run", std::vector<lzss_token>(LITERAL_RUN_MAX, literal('y'))});
    // Records across several blocks, the last block full to its end.
    std::vector<lzss_token> references;
    for (std::int32_t i = 0; i < 2 * RECORDS_PER_BLOCK; ++i) references.push_back(reference(3 + i % 256, 1 + i % 65536));
    all.push_back({"references filling two blocks", references});
    references.push_back(reference(LZH8_MAX_MATCH, LZH8_MAX_DISTANCE));
    all.push_back({"references into a third block", references});
    // Literals and references mixed, so that runs open and close across
    // block boundaries.
    std::vector<lzss_token> mixed;
    for (std::int32_t i = 0; i < 3 * RECORDS_PER_BLOCK; ++i) {
        for (std::int32_t k = 0; k < i % 4; ++k) mixed.push_back(literal(static_cast<std::uint8_t>(k)));
        mixed.push_back(reference(3 + i % 7, 1 + i));
    }
    all.push_back({"literals between references", mixed});
    return all;
}

// Every sequence read back in order through a cursor gives the records it
// must become, each starting where the spans before it end, and the closed
// count leaves out only a literal run that may still grow.
TEST(ChunkRecords, ReadBackAsWrittenAcrossBlocksAndRunLimits) {
    for (const sequence& s : sequences()) {
        SCOPED_TRACE(s.name);
        const std::vector<lzss_token> want = expected_records(s.tokens);
        record_writer writer;
        for (const lzss_token& t : s.tokens) ASSERT_TRUE(writer.append(t));
        ASSERT_EQ(writer.count, static_cast<std::int32_t>(want.size()));
        const bool ends_in_run = s.tokens.back().kind == 0;
        EXPECT_EQ(writer.closed(), writer.count - (ends_in_run ? 1 : 0));
        writer.close_run();
        EXPECT_EQ(writer.closed(), writer.count);

        constexpr std::int32_t entry = 12345;
        record_cursor cursor;
        cursor.open(&writer.head, entry);
        std::int64_t pos = entry;
        for (std::int32_t i = 0; i < writer.closed(); ++i) {
            const lzss_token& r = cursor.record();
            const lzss_token& w = want[static_cast<std::size_t>(i)];
            ASSERT_TRUE(r.kind == w.kind && r.value == w.value && r.distance == w.distance) << "record " << i;
            ASSERT_EQ(cursor.pos, pos) << "record " << i;
            pos += record_span(r);
            cursor.step();
        }
        std::int64_t covered = 0;
        for (const lzss_token& t : s.tokens) covered += t.kind == 0 ? 1 : t.value + LZH8_MIN_MATCH;
        EXPECT_EQ(cursor.pos - entry, covered);
        release_records(writer.head);
    }
}

// A literal after a closed run starts a new run: the parse closes a run
// where a reader must see it final, and nothing may then change it.
TEST(ChunkRecords, ALiteralAfterAClosedRunStartsAnother) {
    record_writer writer;
    ASSERT_TRUE(writer.append(literal('a')));
    ASSERT_TRUE(writer.append(literal('b')));
    writer.close_run();
    ASSERT_EQ(writer.closed(), 1);
    ASSERT_TRUE(writer.append(literal('c')));
    EXPECT_EQ(writer.count, 2);
    EXPECT_EQ(writer.closed(), 1);
    EXPECT_EQ(writer.head->records[0].distance, 2);
    EXPECT_EQ(writer.head->records[1].distance, 1);
    release_records(writer.head);
}

}  // namespace
