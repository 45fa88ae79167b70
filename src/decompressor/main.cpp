// vorunpack infile outfile: decompresses one LZH8 file.
#include <cstdio>
#include <cstdlib>

#include "decompressor/lzh8_decode.h"
#include "util/report.h"
#include "util/path_checks.h"

namespace {
constexpr const char* VERSION_TEXT = "0.8 Nov  2 2009";
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("vorunpack %s\n\n", VERSION_TEXT);
        std::printf("Usage: %s infile outfile\n", argv[0]);
        std::exit(1);
    }
    std::FILE* input = std::fopen(argv[1], "rb");
    if (input == nullptr) report_call_failure("fopen");
    if (names_same_file(argv[1], argv[2])) report_check_failure("input and output are the same file");
    std::FILE* output = std::fopen(argv[2], "wb");
    if (output == nullptr) report_call_failure("fopen");
    if (std::fseek(input, 0, SEEK_END) != 0) report_call_failure("fseek");
    if (std::ftell(input) == -1) report_call_failure("ftell");
    std::rewind(input);

    analyze_LZH8(input, output);

    if (std::fclose(output) != 0) report_call_failure("fclose");
    if (std::fclose(input) != 0) report_call_failure("fclose");
    std::exit(0);
}
