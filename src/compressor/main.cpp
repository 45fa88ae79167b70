// vorpack infile outfile (and vorpack_nonstrict, the same source built with
// NONSTRICT): compresses one file to LZH8.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compressor/lzh8_compress.h"
#include "util/report.h"
#include "util/path_checks.h"

namespace {
#ifdef NONSTRICT
constexpr const char* BANNER = "vorpack 0.8 nonstrict Nov  2 2009\n";
#else
constexpr const char* BANNER = "vorpack 0.8 Nov  2 2009\n";
#endif

// Positions, lengths and token counts of the parse are signed 32-bit, so
// inputs of 2 GiB and more are refused before anything is allocated.
constexpr long LARGEST_INPUT = 0x7FFFFFFF;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::puts(BANNER);
        std::printf("Usage: %s infile outfile\n", argv[0]);
        std::exit(1);
    }
    std::FILE* input = std::fopen(argv[1], "rb");
    if (input == nullptr) report_call_failure("fopen");
    if (names_directory(argv[1])) {
        errno = EISDIR;
        report_call_failure("fopen");
    }
    if (names_same_file(argv[1], argv[2])) report_check_failure("input and output are the same file");
    std::FILE* output = std::fopen(argv[2], "wb");
    if (output == nullptr) report_call_failure("fopen");
    if (std::fseek(input, 0, SEEK_END) != 0) report_call_failure("fseek");
    const long length = std::ftell(input);
    if (length == -1) report_call_failure("ftell");
    if (length > LARGEST_INPUT) report_check_failure("input too large");
    std::rewind(input);

    LZH8_compress(input, output, static_cast<std::uint32_t>(length));

    if (std::fclose(output) != 0) report_call_failure("fclose");
    if (std::fclose(input) != 0) report_call_failure("fclose");
    std::exit(0);
}
