// Generated test data: seeded, so that a failure reproduces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bytes.h"

namespace test_support {

// Deterministic pseudo-random numbers (splitmix64).
class seeded_random {
public:
    explicit seeded_random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

private:
    std::uint64_t state_;
};

// `n` bytes, each `base` plus a number below `alphabet` (modulo 256): with
// the defaults, the low byte of each next().
bytes random_bytes(seeded_random& random, std::size_t n, std::uint32_t alphabet = 256, std::uint8_t base = 0);
// The same from a generator of its own.
bytes random_bytes(std::size_t n, std::uint64_t seed);

// `n` bytes drawn from the characters of `alphabet`.
bytes from_alphabet(seeded_random& random, std::size_t n, std::string_view alphabet);

// Words drawn from `vocabulary`, one after the other, up to exactly `n`
// bytes: text with many short and middling matches.
bytes words(seeded_random& random, std::size_t n, std::span<const char* const> vocabulary);

// `period` over and over, `n` bytes of it.
bytes periodic(const std::string& period, std::size_t n);

}  // namespace test_support
