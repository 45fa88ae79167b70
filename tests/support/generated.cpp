/*
 * Builds test inputs of an exact length by random draws or repetition. Functions given a generator
 * advance it, so the same seed yields the same bytes only with the same order of calls.
 */
#include "generated.h"

namespace test_support {

std::uint64_t seeded_random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bytes random_bytes(seeded_random& random, std::size_t n, std::uint32_t alphabet, std::uint8_t base) {
    bytes out(n);
    // The sum wraps: base 254 plus a draw of 3 gives 1.
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(base + random.below(alphabet));
    return out;
}

bytes random_bytes(std::size_t n, std::uint64_t seed) {
    seeded_random random(seed);
    return random_bytes(random, n);
}

bytes from_alphabet(seeded_random& random, std::size_t n, std::string_view alphabet) {
    bytes out(n);
    // The alphabet must not be empty, since below() divides by its size.
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(alphabet[random.below(static_cast<std::uint32_t>(alphabet.size()))]);
    return out;
}

bytes words(seeded_random& random, std::size_t n, std::span<const char* const> vocabulary) {
    bytes out;
    while (out.size() < n) {
        const std::string_view word = vocabulary[random.below(static_cast<std::uint32_t>(vocabulary.size()))];
        out.insert(out.end(), word.begin(), word.end());
    }
    // The last word is cut where it overshoots.
    out.resize(n);
    return out;
}

bytes periodic(const std::string& period, std::size_t n) {
    bytes out;
    // Period "abc" with n = 5 gives "abcab"; an empty period would divide by zero.
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(period[i % period.size()]));
    return out;
}

}  // namespace test_support
