// vorpack infile outfile (and vorpack_nonstrict, the same source built with
// NONSTRICT): compresses one file to LZH8. "-" stands for standard input or
// standard output.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compressor/lzh8_compress.h"
#include "programs/program_files.h"
#include "util/file_io.h"
#include "util/file_stream.h"
#include "util/path_checks.h"
#include "util/report.h"
#include "util/stream_info.h"

namespace {
#ifdef NONSTRICT
constexpr const char* BANNER = "vorpack 0.8 nonstrict Nov  2 2009\n";
#else
constexpr const char* BANNER = "vorpack 0.8 Nov  2 2009\n";
#endif

// Positions, lengths and token counts of the parse are signed 32-bit, so
// inputs of 2 GiB and more are refused before anything is allocated.
constexpr file_offset LARGEST_INPUT = 0x7FFFFFFF;
}  // namespace

int main(int argc, char** argv) {
    keep_standard_descriptors_open();
    if (argc != 3) {
        std::puts(BANNER);
        std::printf("Usage: %s infile outfile\n", argv[0]);
        std::exit(1);
    }
    std::FILE* input = open_input(argv[1]);
    if (input == nullptr) report_call_failure("fopen");
    if (!names_standard_stream(argv[1]) && names_directory(argv[1])) {
        errno = EISDIR;
        report_call_failure("fopen");
    }
    if (output_would_overwrite_input(argv[1], input, argv[2]))
        report_check_failure("input and output are the same file");
    std::FILE* output = open_output(argv[2]);
    if (output == nullptr) report_call_failure("fopen");

    // A regular file is measured and read at explicit offsets. Anything
    // else (standard input, a pipe, a FIFO, a device, a file of the /proc
    // kind that measures 0 bytes) is read to its end first: its measured
    // length would say nothing about its content.
    file_offset length = 0;
    const bool measured = !names_standard_stream(argv[1]) && stream_is_regular_file(input);
    if (measured) {
        if (stream_seek(input, 0, SEEK_END) != 0) report_call_failure("fseek");
        length = stream_tell(input);
        if (length == -1) report_call_failure("ftell");
        if (length > LARGEST_INPUT) report_check_failure("input too large");
        std::rewind(input);
    }
    // Standard output is written in order from where it stands, so that
    // "vorpack in - >> file" appends.
    const bool positioned = !names_standard_stream(argv[2]) && stream_is_seekable(output);
    file_stream in(input);
    file_stream out(output);
    lzh8_error error;
    if (measured && length > 0) {
        if (!LZH8_compress(in, out, static_cast<std::uint32_t>(length), positioned, error)) report_error(error);
    } else {
        std::uint8_t* bytes = nullptr;
        std::size_t count = 0;
        if (!get_bytes_to_end(input, static_cast<std::size_t>(LARGEST_INPUT), bytes, count))
            report_check_failure("input too large");
        if (!LZH8_compress_bytes(bytes, static_cast<std::uint32_t>(count), out, positioned, error)) report_error(error);
    }

    if (std::fclose(output) != 0) report_call_failure("fclose");
    if (std::fclose(input) != 0) report_call_failure("fclose");
    std::exit(0);
}
