/*
 * Helpers behind the tests: whole files move in and out as bytes, with a failed open or write
 * turned into an exception, and generated numbers repeat for an equal starting state. Text goes
 * through to_bytes into the byte overload of write_file, so it is written without newline
 * translation.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

int default_time_limit_seconds() { return VORPACK_TEST_PROGRAM_TIME_LIMIT; }

bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const bytes& content) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // One check covers a failed open too, since writing to an unopened stream fails.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    write_file(path, to_bytes(content));
}

bytes to_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

std::string hex(const bytes& data) {
    std::string text;
    char piece[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(piece, sizeof piece, "%02x", data[i]);
        if (i != 0) text += ' ';
        text += piece;
    }
    return text;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::uint64_t seeded_random::next() {
    // The step is odd, so the state takes all 2^64 values before one repeats.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace test_support
