// The compressor driver: one complete LZH8 file from one input.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes the header, reads the whole input (`length` bytes from offset 0,
// below 2^31), tokenizes it, writes both table sections and then the token
// bits. With `positioned` every part goes to its explicit offset from the
// start of the file; without (a pipe, standard output) the parts go out in
// order from where the output stands, which gives the same bytes. Every
// failure ends the process; the output then keeps what was written before.
void LZH8_compress(std::FILE* input, std::FILE* output, std::uint32_t length, bool positioned);

// The same for an input already in memory: `buffer` (from malloc, null for
// no bytes) holds all `length` bytes and is released here.
void LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, std::FILE* output, bool positioned);
