// vorunpack infile outfile: decompresses one LZH8 file. "-" stands for
// standard input or standard output.
#include <cstdio>
#include <cstdlib>

#include "decompressor/lzh8_decode.h"
#include "programs/program_files.h"
#include "util/report.h"
#include "util/stream_info.h"

namespace {
constexpr const char* VERSION_TEXT = "0.8 Nov  2 2009";
}

int main(int argc, char** argv) {
    keep_standard_descriptors_open();
    if (argc != 3) {
        std::printf("vorunpack %s\n\n", VERSION_TEXT);
        std::printf("Usage: %s infile outfile\n", argv[0]);
        std::exit(1);
    }
    std::FILE* input = open_input(argv[1]);
    if (input == nullptr) report_call_failure("fopen");
    // The comparison needs the input already open and comes before open_output, so a match is
    // reported with the output not yet opened.
    if (output_would_overwrite_input(argv[1], input, argv[2]))
        report_check_failure("input and output are the same file");
    std::FILE* output = open_output(argv[2]);
    if (output == nullptr) report_call_failure("fopen");
    // The end position is only compared with -1 and then dropped: this probes that the input can
    // be positioned, as the decoder reads at absolute offsets.
    if (stream_seek(input, 0, SEEK_END) != 0) report_call_failure("fseek");
    if (stream_tell(input) == -1) report_call_failure("ftell");
    std::rewind(input);

    analyze_LZH8(input, output);

    // Buffered output may reach the system only at fclose, so a full disk can first show here.
    if (std::fclose(output) != 0) report_call_failure("fclose");
    if (std::fclose(input) != 0) report_call_failure("fclose");
    std::exit(0);
}
