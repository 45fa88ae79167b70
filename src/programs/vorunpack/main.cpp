// vorunpack infile outfile: decompresses one LZH8 file. "-" stands for
// standard input or standard output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/program_codec.h"
#include "programs/program_files.h"
#include "programs/program_steps.h"
#include "programs/util/file_stream.h"
#include "programs/util/pipe_stream.h"
#include "programs/util/report.h"

namespace {
constexpr const char* BANNER = "vorunpack 0.8 Nov  2 2009\n";
}

int main(int argc, char** argv) {
    const standard_streams standard = keep_standard_descriptors_open();
    if (argc != 3) exit_with_usage(BANNER, argv[0]);
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    const char* const input_path = arguments[1].c_str();
    const char* const output_path = arguments[2].c_str();
    std::FILE* input = open_input_or_exit(input_path, standard);
    refuse_output_over_input(input_path, input, output_path);
    std::FILE* output = open_output_or_exit(output_path, standard, output_content::decoded);
    // A regular file is measured, which only shows that it can be
    // positioned: the decoder takes the size of its output from the stream's
    // header. Anything else (standard input, a pipe, a FIFO, a device) is
    // read into memory as far as the decoder asks.
    const input_measure size = measure_input_or_exit(input_path, input, -1);

    file_stream in_file(input);
    pipe_stream in_pipe(input);
    lzh8::byte_stream& in = size.measured ? static_cast<lzh8::byte_stream&>(in_file) : in_pipe;
    file_stream out(output);
    decode_destination destination{&out, nullptr, 0, 0, 0};
    lzh8_error error;
    if (!codec_of_this_program().decode(in, destination, error)) report_error(error);

    close_or_exit(output);
    close_or_exit(input);
    std::exit(0);
}
