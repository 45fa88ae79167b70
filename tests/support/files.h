// Files for the tests: whole-file reads and writes, anonymous files, stdio
// streams that close themselves, scratch directories and what is in them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bytes.h"

namespace test_support {

// Everything in the file, up to its end: also from files whose measured
// size says nothing (a FIFO, the kernel's files under /proc). Throws when
// the file cannot be opened or read.
bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const bytes& content);
void write_file(const std::filesystem::path& path, const std::string& content);

// An anonymous file open for reading and writing, gone when closed: what
// std::tmpfile gives, except that Windows' C runtime makes that one in the
// root of the drive under a short name that parallel tests share. Null
// when none can be made.
std::FILE* temporary_file();

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using stream_ptr = std::unique_ptr<std::FILE, stream_closer>;

// Opens `path` with the stdio `mode`; throws when that is impossible.
stream_ptr open_stream(const std::filesystem::path& path, const char* mode);

// A temporary_file() holding `content`, positioned at its start.
stream_ptr temp_stream(const bytes& content = {});

// The whole content of `stream`, from offset 0 to its end, with what stdio
// still buffers; its position is left where it was.
bytes stream_contents(std::FILE* stream);

// A fresh directory, removed with everything in it when the object goes.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The names of the entries of `dir`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// The regular files of `dir` in name order, symbolic links left out; none
// when `dir` cannot be read.
std::vector<std::filesystem::path> regular_files_in(const std::filesystem::path& dir);

#if !defined(_WIN32)
// A new FIFO at `path`; throws when it cannot be made.
void make_fifo(const std::filesystem::path& path);
#endif

}  // namespace test_support
