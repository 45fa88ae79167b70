// The codec of the model programs (vorpack_plain, vorpack_plain_nonstrict,
// vorunpack_plain): the plain model, behind the product's own mains. The
// model works on the files themselves, and reports and exits where it
// fails, so it never returns a failure here.
#include "model.h"
#include "programs/program_codec.h"
#include "programs/util/file_stream.h"

namespace {

std::FILE* file_of(lzh8::byte_stream& stream) { return dynamic_cast<file_stream&>(stream).file(); }

bool compress_file(lzh8::byte_stream& input, lzh8::byte_stream& output, std::uint32_t length, bool,
                   const lzss_settings&, lzh8_error&) {
    model::LZH8_compress(file_of(input), file_of(output), length);
    return true;
}

bool compress_bytes(std::uint8_t* buffer, std::uint32_t length, lzh8::byte_stream& output, bool,
                    const lzss_settings&, lzh8_error&) {
    model::LZH8_compress_bytes(buffer, length, file_of(output));
    return true;
}

bool decode(lzh8::byte_stream& input, decode_destination& destination, lzh8_error&) {
    model::analyze_LZH8(file_of(input), file_of(*destination.stream));
    return true;
}

}  // namespace

const program_codec& codec_of_this_program() {
    static const program_codec plain{compress_file, compress_bytes, decode};
    return plain;
}
