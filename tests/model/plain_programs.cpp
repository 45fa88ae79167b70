// Entry points for the model programs (vorpack_plain, vorpack_plain_nonstrict,
// vorunpack_plain): the product's main, linked with these definitions in
// place of the fast ones, so that the command line and every report of the
// programs stay the product's own.
#include "model.h"

#ifndef MODEL_DECODER
#include "compressor/lzh8_compress.h"
#include "util/file_stream.h"
#endif

#ifdef MODEL_DECODER
#include "decompressor/lzh8_decode.h"
#include "util/file_stream.h"

bool analyze_LZH8(lzh8::byte_stream& input, decode_destination& destination, lzh8_error&) {
    model::analyze_LZH8(dynamic_cast<file_stream&>(input).file(),
                        dynamic_cast<file_stream&>(*destination.stream).file());
    return true;
}
#else
// The programs hand the compressor their files as streams; the model works
// on the files themselves, and reports and exits where it fails.
bool LZH8_compress(lzh8::byte_stream& input, lzh8::byte_stream& output, std::uint32_t length, bool, lzh8_error&) {
    model::LZH8_compress(dynamic_cast<file_stream&>(input).file(), dynamic_cast<file_stream&>(output).file(), length);
    return true;
}
bool LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, lzh8::byte_stream& output, bool, lzh8_error&) {
    model::LZH8_compress_bytes(buffer, length, dynamic_cast<file_stream&>(output).file());
    return true;
}
#endif
