/*
 * Fills the codec table with the library's own three LZH8 functions.
 */
#include "lib/compress/lzh8_compress.h"
#include "programs/program_codec.h"

const program_codec& codec_of_this_program() {
    static const program_codec library{LZH8_compress, LZH8_compress_bytes, analyze_LZH8};
    return library;
}
