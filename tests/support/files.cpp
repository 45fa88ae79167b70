/*
 * Moves whole files between disk, stdio streams and memory, and creates or lists directory entries
 * for the tests. The read, write and stream helpers turn failures into std::runtime_error, while
 * scratch directory removal and regular_files_in swallow theirs. Opened streams are handed out as
 * owning pointers, so a throw while one is being filled still closes it; stream_contents only
 * borrows its stream.
 */
#include "files.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace test_support {

bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Whole blocks at a time: outputs of the tests reach 16 MiB, too much
    // for a byte-by-byte read in a debug build.
    bytes content;
    constexpr std::size_t block = 1 << 20;
    for (;;) {
        const std::size_t had = content.size();
        // Room is made first and trimmed to what arrived. A file of 1 MiB + 5 bytes takes two
        // passes: the first fills its block, the second gets 5 bytes, hits the end and stops the
        // loop.
        content.resize(had + block);
        in.read(reinterpret_cast<char*>(content.data() + had), static_cast<std::streamsize>(block));
        content.resize(had + static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    // Reaching the end sets eof and fail on every successful read, so only bad tells a real error.
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return content;
}

void write_file(const std::filesystem::path& path, const bytes& content) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& content) { write_file(path, to_bytes(content)); }

stream_ptr open_stream(const std::filesystem::path& path, const char* mode) {
    std::FILE* stream = std::fopen(path.string().c_str(), mode);
    if (stream == nullptr) throw std::runtime_error("cannot open " + path.string());
    return stream_ptr(stream);
}

stream_ptr temp_stream(const bytes& content) {
    stream_ptr stream(temporary_file());
    if (!stream) throw std::runtime_error("cannot make a temporary file");
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), stream.get()) != content.size())
        throw std::runtime_error("cannot fill a temporary file");
    // Besides moving to the start, this is the repositioning stdio requires between writing and
    // reading the same stream.
    std::rewind(stream.get());
    return stream;
}

bytes stream_contents(std::FILE* stream) {
    // Saved before the seeks below move it; a stream that cannot seek, such as a pipe, gives -1
    // here.
    const long position = std::ftell(stream);
    if (position < 0 || std::fflush(stream) != 0 || std::fseek(stream, 0, SEEK_END) != 0)
        throw std::runtime_error("cannot measure the file");
    const long size = std::ftell(stream);
    if (size < 0 || std::fseek(stream, 0, SEEK_SET) != 0) throw std::runtime_error("cannot rewind the file");
    bytes content(static_cast<std::size_t>(size));
    if (std::fread(content.data(), 1, content.size(), stream) != content.size())
        throw std::runtime_error("short read of the file");
    if (std::fseek(stream, position, SEEK_SET) != 0) throw std::runtime_error("cannot position the file");
    return content;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    // The error_code overload does not throw for file system errors, which would terminate the
    // program from a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::filesystem::path> regular_files_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // An error while advancing ends the loop and keeps the paths found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // is_regular_file follows links, so links must be ruled out first. An entry whose type
        // cannot be read is skipped.
        if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
        found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

#if !defined(_WIN32)
void make_fifo(const std::filesystem::path& path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path.string());
}
#endif

}  // namespace test_support
