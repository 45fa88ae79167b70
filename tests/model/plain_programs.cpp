// Entry points for the model programs (vorpack_plain, vorpack_plain_nonstrict,
// vorunpack_plain): the product's main, linked with these definitions in
// place of the fast ones, so that the command line and every report of the
// programs stay the product's own.
#include "model.h"

#ifndef MODEL_DECODER
#include "compressor/lzh8_compress.h"
#endif

#ifdef MODEL_DECODER
void analyze_LZH8(std::FILE* input, std::FILE* output) { model::analyze_LZH8(input, output); }
#else
void LZH8_compress(std::FILE* input, std::FILE* output, std::uint32_t length, bool) {
    model::LZH8_compress(input, output, length);
}
void LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, std::FILE* output, bool) {
    model::LZH8_compress_bytes(buffer, length, output);
}
#endif
