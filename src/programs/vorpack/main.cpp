// vorpack infile outfile (and vorpack_nonstrict, the same source built with
// NONSTRICT): compresses one file to LZH8. "-" stands for standard input or
// standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/common/lzh8_format.h"
#include "programs/platform/stream_info.h"
#include "programs/program_codec.h"
#include "programs/program_files.h"
#include "programs/program_steps.h"
#include "programs/util/file_io.h"
#include "programs/util/file_stream.h"
#include "programs/util/report.h"

namespace {
#ifdef NONSTRICT
constexpr const char* BANNER = "vorpack 0.8 nonstrict Nov  2 2009\n";
#else
constexpr const char* BANNER = "vorpack 0.8 Nov  2 2009\n";
#endif

// Inputs the library takes, refused by the program when it measures or
// reads them, before anything is allocated.
constexpr file_offset LARGEST_INPUT = LZH8_LARGEST_INPUT;
}  // namespace

int main(int argc, char** argv) {
    const standard_streams standard = keep_standard_descriptors_open();
    if (argc != 3) exit_with_usage(BANNER, argv[0]);
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    const char* const input_path = arguments[1].c_str();
    const char* const output_path = arguments[2].c_str();
    std::FILE* input = open_input_or_exit(input_path, standard);
    refuse_directory_input(input_path);
    refuse_output_over_input(input_path, input, output_path);
    std::FILE* output = open_output_or_exit(output_path, standard, output_content::compressed);
    // A regular file is measured and read at explicit offsets. Anything
    // else (standard input, a pipe, a FIFO, a device, a file of the /proc
    // kind that measures 0 bytes) is read to its end first: its measured
    // length would say nothing about its content.
    const input_measure size = measure_input_or_exit(input_path, input, LARGEST_INPUT);

    // Standard output is written in order from where it stands, so that
    // "vorpack in - >> file" appends.
    const bool positioned = !names_standard_stream(output_path) && stream_is_seekable(output);
    file_stream in(input);
    file_stream out(output);
    const program_codec& codec = codec_of_this_program();
    const lzss_settings settings{0, progress_lines()};
    lzh8_error error;
    if (size.measured && size.length > 0) {
        if (!codec.compress_file(in, out, static_cast<std::uint32_t>(size.length), positioned, settings, error))
            report_error(error);
    } else {
        std::uint8_t* bytes = nullptr;
        std::size_t count = 0;
        if (!get_bytes_to_end(input, static_cast<std::size_t>(LARGEST_INPUT), bytes, count))
            report_check_failure("input too large");
        if (!codec.compress_bytes(bytes, static_cast<std::uint32_t>(count), out, positioned, settings, error))
            report_error(error);
    }

    close_or_exit(output);
    close_or_exit(input);
    std::exit(0);
}
