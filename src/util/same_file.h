// Guard shared by the tools: opening the output for writing truncates it, so
// an output path that names the input (directly, or through a symbolic or
// hard link) would destroy the input before it is read.
#pragma once

// True when `output_path` exists and names the same file as `input_path`.
bool names_same_file(const char* input_path, const char* output_path);
