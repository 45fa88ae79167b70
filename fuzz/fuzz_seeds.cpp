// Seed material for the fuzzers, made here rather than taken from anywhere.
//
//   fuzz_seeds samples DIR
//       Plain inputs that lead the tokenizer into its corner cases: runs
//       (distance 1 and 2), repeats exactly at and just past the window
//       sizes (32768 and 65536 bytes back), long periodic stretches, inputs
//       whose hash chains are long, text. Compressed by the project's own
//       compressors they become the decoder seeds.
//
//   fuzz_seeds variants IN_DIR OUT_DIR
//       For every stream in IN_DIR: the stream itself, truncations (inside
//       the header, the tables and the token bits) and copies with single
//       bits flipped in each of those parts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using test_support::bytes;
using test_support::from_alphabet;
using test_support::periodic;
using test_support::random_bytes;
using test_support::seeded_random;
using test_support::to_bytes;
using test_support::write_file;

namespace {

// Words separated by spaces and newlines: many matches of middling length.
bytes prose(seeded_random& r, std::size_t n) {
    static const char* words[] = {"the", "window", "of", "match", "token", "literal", "distance", "length",
                                  "table", "and", "a", "stream", "byte", "code", "tree", "leaf", "node", "bits"};
    bytes b;
    while (b.size() < n) {
        const std::string w = words[r.below(sizeof words / sizeof *words)];
        b.insert(b.end(), w.begin(), w.end());
        b.push_back(r.below(11) == 0 ? '\n' : ' ');
    }
    b.resize(n);
    return b;
}

// `head` random bytes, then the first `repeat` of them again: the repeat
// lies exactly `head` bytes back.
bytes repeat_at(seeded_random& r, std::size_t head, std::size_t repeat) {
    bytes b = random_bytes(r, head);
    b.insert(b.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(repeat));
    return b;
}

void make_samples(const fs::path& dir) {
    fs::create_directories(dir);
    seeded_random r(0x9E3779B97F4A7C15ull);
    write_file(dir / "empty", bytes{});
    write_file(dir / "one", to_bytes("A"));
    write_file(dir / "two", to_bytes("AB"));
    write_file(dir / "run4", bytes(4, 'a'));
    write_file(dir / "run5", bytes(5, 'a'));
    write_file(dir / "run300", bytes(300, 'a'));
    write_file(dir / "run70000", bytes(70000, 0));
    write_file(dir / "abcabc", to_bytes("abcabc"));
    write_file(dir / "abcabcabcabc", to_bytes("abcabcabcabc"));
    write_file(dir / "abcXabcYabc", to_bytes("abcXabcYabc"));
    write_file(dir / "random64", random_bytes(r, 64));
    write_file(dir / "random1k", random_bytes(r, 1024));
    write_file(dir / "prose2k", prose(r, 2048));
    write_file(dir / "prose8k", prose(r, 8192));
    write_file(dir / "binary4k", from_alphabet(r, 4096, "ab"));
    // Many positions share a hash bucket but differ early: long chain walks.
    write_file(dir / "chains20k", from_alphabet(r, 20000, "ab"));
    write_file(dir / "period3", periodic("xyz", 3000));
    write_file(dir / "period7_mutated", [&r] {
        bytes b = periodic("abcdefg", 5000);
        for (int i = 0; i < 20; ++i) b[r.below(static_cast<std::uint32_t>(b.size()))] = static_cast<std::uint8_t>(r.next());
        return b;
    }());
    write_file(dir / "repeat_32767", repeat_at(r, 32767, 300));
    write_file(dir / "repeat_32768", repeat_at(r, 32768, 300));
    write_file(dir / "repeat_32769", repeat_at(r, 32769, 300));
    write_file(dir / "repeat_65535", repeat_at(r, 65535, 300));
    write_file(dir / "repeat_65536", repeat_at(r, 65536, 300));
    write_file(dir / "repeat_65537", repeat_at(r, 65537, 300));
    // Blocks of prose repeated at assorted distances, up to the fuzzer's
    // largest input.
    write_file(dir / "blocks256k", [&r] {
        bytes b = prose(r, 4096);
        while (b.size() < 256 * 1024 - 512) {
            const std::size_t back = 1 + r.below(static_cast<std::uint32_t>(std::min<std::size_t>(b.size(), 70000)));
            const std::size_t len = 3 + r.below(600);
            for (std::size_t i = 0; i < len; ++i) b.push_back(b[b.size() - back]);
            const bytes noise = random_bytes(r, r.below(8));
            b.insert(b.end(), noise.begin(), noise.end());
        }
        return b;
    }());
    // Incompressible: nearly every literal code has 8 bits, which a decoder
    // may guess before its lookup returns.
    write_file(dir / "random8k", random_bytes(r, 8192));
}

void make_variants(const fs::path& in_dir, const fs::path& out_dir) {
    fs::create_directories(out_dir);
    std::vector<fs::path> streams;
    for (const auto& entry : fs::directory_iterator(in_dir))
        if (entry.is_regular_file()) streams.push_back(entry.path());
    std::sort(streams.begin(), streams.end());
    seeded_random r(0xD1B54A32D192ED03ull);
    for (const fs::path& path : streams) {
        const bytes stream = test_support::read_file(path);
        const std::string name = path.filename().string();
        write_file(out_dir / name, stream);
        if (stream.size() < 5) continue;
        // Inside the header, just past it, in the middle, one byte short.
        for (std::size_t cut : {std::size_t{3}, std::size_t{6}, stream.size() / 3, stream.size() / 2,
                                stream.size() - 1})
            if (cut < stream.size())
                write_file(out_dir / (name + ".cut" + std::to_string(cut)), bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
        // One flip in the header's size, then flips spread over the rest.
        for (int i = 0; i < 6; ++i) {
            bytes flipped = stream;
            const std::size_t at = i == 0 ? 1 + r.below(3) : 4 + r.below(static_cast<std::uint32_t>(stream.size() - 4));
            const int bit = static_cast<int>(r.below(8));
            flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ (1u << bit));
            write_file(out_dir / (name + ".flip" + std::to_string(at) + "_" + std::to_string(bit)), flipped);
        }
    }
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 3 && std::strcmp(argv[1], "samples") == 0) {
        make_samples(argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "variants") == 0) {
        make_variants(argv[2], argv[3]);
        return 0;
    }
    std::fprintf(stderr, "usage: %s samples DIR\n       %s variants IN_DIR OUT_DIR\n", argv[0], argv[0]);
    return 2;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", failure.what());
    return 1;
}
