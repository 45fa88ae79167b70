// The compressor driver: one complete LZH8 file from one input.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes the header, reads the whole input (`length` bytes, below 2^31),
// tokenizes it, writes both table sections and then the token bits. Every
// failure ends the process; the output then keeps what was written before.
void LZH8_compress(std::FILE* input, std::FILE* output, std::uint32_t length);
