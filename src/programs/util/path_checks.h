// Checks on the paths the tools are given, made before the output is opened.
#pragma once

// True when `output_path` exists and names the same file as `input_path`
// (directly, or through a symbolic or hard link). Opening the output for
// writing truncates it, so such a run would destroy the input before it is
// read.
bool names_same_file(const char* input_path, const char* output_path);

// True when `path` names a directory. Opening one for reading succeeds, but
// its measured length is meaningless (on some file systems the largest
// offset there is), so the compressor refuses it as unopenable.
bool names_directory(const char* path);
