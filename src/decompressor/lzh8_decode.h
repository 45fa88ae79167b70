// The LZH8 decoder.
#pragma once

#include <cstdio>

// Decodes the LZH8 stream read from `input` (at absolute offsets from its
// start) and writes the decoded bytes to `output` at its current position,
// in one write once the whole content is decoded. Every failure ends the
// process with a report, before anything reaches `output`. Neither stream is
// closed.
void analyze_LZH8(std::FILE* input, std::FILE* output);
