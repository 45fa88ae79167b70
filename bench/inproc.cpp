// In-process benchmark of liblzh8 beside libdeflate, zlib and zstd: for
// every file it times compression and decompression of each codec through
// its library, in memory, with no process start and no file I/O in the
// figures, and checks every round trip.
//
//   inproc [options] FILE...
//
//   --runs N        compression samples per codec (median of them), default 5
//   --slow-runs N   samples for the slow settings (libdeflate -12, zstd -19), default 3
//   --dec-rounds N  decompression rounds, default 201: each round times every
//                   codec's decoder once, in turn, so that a burst of load on a
//                   shared machine falls on all of them alike. On a machine
//                   loaded several times over, 201 rounds of 1 ms gave the
//                   same ratios (within 0.02) in two runs, where 21 rounds of
//                   20 ms varied by up to a fifth
//   --sample-ms M   a sample repeats its call until it has run M ms at least
//                   (default 1) and counts the mean of those calls
//   --codecs LIST   comma-separated codec ids (default: all; see below)
//   --decode-only   the decoders alone: the streams are made once, untimed
//   --tsv FILE      the measurements as TSV (default: none)
//   --md FILE       the tables as Markdown (default: standard output)
//   --no-pin        leave the CPU affinity alone
//
// Codec ids: lzh8-1, lzh8-all (the strict form, threads=1 and one thread
// per allowed CPU), lzh8ns-1, lzh8ns-all (the nonstrict form), libdeflate-6,
// libdeflate-12, zlib-6, zstd-3, zstd-13, zstd-19. libdeflate and zlib make
// raw deflate streams (no gzip or zlib wrapper, so no checksum: an LZH8
// stream has none either); zstd makes its frames with the library's
// defaults (a checksum off, one thread).
//
// Single-threaded work (every decoder, and every compressor but lzh8-all
// and lzh8ns-all) runs pinned to the first CPU of the affinity mask the
// program started with; lzh8-all and lzh8ns-all run on the whole mask.
//
// Every compressed stream is decoded and compared with the original before
// and after its timed runs, and lzh8-all's stream must equal lzh8-1's: a
// difference ends the program with status 1.
#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lzh8.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Ends the run with status 1 from wherever it is called. std::exit does not unwind the stack, so
// the codecs that main holds are not destroyed and the tables, which are written after the last
// file, do not appear.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "inproc: %s\n", what.c_str());
    std::exit(1);
}

// ---- CPU affinity --------------------------------------------------------------

struct cpu_masks {
    // Cleared by --no-pin; pin() then returns at once and the affinity stays as the program found
    // it.
    bool pin = true;
    cpu_set_t all{};
    cpu_set_t first{};
    int count = 0;
};
// Shared state: main may clear the pin flag, init_masks fills in the rest, pin() reads the masks
// and markdown() prints the count.
cpu_masks masks;

// Must run before the first pin(), because it reads the current affinity, which a pin would
// already have narrowed. With CPUs 2, 3 and 6 allowed, count is 3 and first holds CPU 2 alone.
void init_masks() {
    CPU_ZERO(&masks.all);
    if (sched_getaffinity(0, sizeof masks.all, &masks.all) != 0) fail("sched_getaffinity failed");
    masks.count = CPU_COUNT(&masks.all);
    CPU_ZERO(&masks.first);
    // The lowest-numbered allowed CPU is chosen, not simply CPU 0, which the mask may exclude.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &masks.all)) {
            CPU_SET(c, &masks.first);
            break;
        }
}

// Moves the calling thread onto the first CPU, or back onto the whole starting mask. On Linux a
// new thread inherits the mask of the thread that creates it, so the wide mask has to be in place
// before a codec starts threads of its own.
void pin(bool single) {
    if (!masks.pin) return;
    if (sched_setaffinity(0, sizeof(cpu_set_t), single ? &masks.first : &masks.all) != 0)
        fail("sched_setaffinity failed");
}

// ---- codecs --------------------------------------------------------------------

// A codec: compress in -> out (out sized to the bound), decompress into a
// buffer of exactly the original size. Both return false on failure.
struct codec {
    std::string id;
    std::string name;     // library
    std::string setting;  // level or form
    // Decides two things in measure_file: which affinity the compressor runs under, and which side
    // of the stream comparison between thread counts the codec stands on.
    bool all_threads = false;
    // Makes measure_file take slow_runs compression samples instead of runs; decoding is not
    // affected.
    bool slow = false;
    virtual ~codec() = default;
    virtual std::size_t bound(std::size_t n) = 0;
    // The capacity is out.size(), and the length of the stream goes into size. The vector itself
    // is not shrunk here, so that the same buffer can serve repeated calls.
    virtual bool compress(const bytes& in, bytes& out, std::size_t& size) = 0;
    virtual bool decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t size) = 0;
};

// One class for four codec ids: the form and the thread count are fixed in the constructor, and
// the decoder is called the same way for both forms.
struct lzh8_codec : codec {
    lzh8_options options{};
    lzh8_codec(bool nonstrict, bool all) {
        options.nonstrict = nonstrict ? 1 : 0;
        // Zero asks for one thread per allowed CPU.
        options.threads = all ? 0 : 1;
        // The first five characters matter: measure_file compares them to tell the strict form
        // ("lzh8-") from the nonstrict one ("lzh8n"), whose streams are not expected to match. A
        // renamed id must keep that difference.
        id = std::string(nonstrict ? "lzh8ns-" : "lzh8-") + (all ? "all" : "1");
        name = "lzh8";
        setting = std::string(nonstrict ? "nonstrict" : "strict") + (all ? ", all threads" : ", threads=1");
        all_threads = all;
    }
    std::size_t bound(std::size_t n) override { return lzh8_compress_bound(n); }
    bool compress(const bytes& in, bytes& out, std::size_t& size) override {
        lzh8_error error{};
        if (lzh8_compress(in.data(), in.size(), out.data(), out.size(), &size, &options, &error) == LZH8_OK) return true;
        std::fprintf(stderr, "inproc: lzh8_compress: %s\n", error.message);
        return false;
    }
    bool decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t size) override {
        std::size_t got = 0;
        lzh8_error error{};
        // A successful decode of the wrong length counts as a failure too, as the codec contract
        // asks for exactly the original size.
        if (lzh8_decompress(in, n, out, size, &got, &error) == LZH8_OK) return got == size;
        std::fprintf(stderr, "inproc: lzh8_decompress: %s\n", error.message);
        return false;
    }
};

// The streaming decoder (lzh8_decoder_run) on lzh8's strict streams, the
// whole stream given at once and the output taken in 64 KiB slices, as a
// caller writing a file piece by piece would: its cost beside the one-shot
// decoder's.
struct lzh8_stream_codec : lzh8_codec {
    lzh8_decoder* decoder;
    // The base constructor sets up strict, single-threaded compression; id and setting are then
    // replaced. The name stays "lzh8" and the id still begins with "lzh8-", so this codec's stream
    // is also compared with that of lzh8-all.
    lzh8_stream_codec() : lzh8_codec(false, false) {
        decoder = lzh8_decoder_new();
        if (decoder == nullptr) fail("lzh8_decoder_new failed");
        id = "lzh8-stream";
        setting = "strict, threads=1, streaming decoder (64 KiB slices)";
    }
    ~lzh8_stream_codec() override { lzh8_decoder_free(decoder); }
    bool decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t size) override {
        // One decoder object serves all calls, so it has to be put back to its starting state
        // before a new stream.
        lzh8_decoder_reset(decoder);
        std::size_t taken = 0;
        std::size_t made = 0;
        lzh8_error error{};
        while (lzh8_decoder_finished(decoder) == 0) {
            // True once the whole input has been consumed. The decoder is then called with a null
            // pointer and length 0, so that it can still hand out output it holds back.
            const bool over = taken == n;
            std::size_t used = 0;
            std::size_t got = 0;
            // A slice is 64 KiB or what remains of the output, whichever is less. With full
            // slices, 150000 bytes come out as 65536, 65536 and 18928, and the decoder is not
            // offered room past the end of out.
            const std::size_t room = std::min<std::size_t>(std::size_t{1} << 16, size - made);
            if (lzh8_decoder_run(decoder, over ? nullptr : in + taken, n - taken, &used, out + made, room, &got,
                                 &error) != LZH8_OK) {
                std::fprintf(stderr, "inproc: lzh8_decoder_run: %s\n", error.message);
                return false;
            }
            taken += used;
            made += got;
            // With no input left and neither side moving, another call would change nothing.
            // Leaving here keeps a truncated stream from looping forever; the length test below
            // then decides the result.
            if (over && used == 0 && got == 0) break;
        }
        return made == size;
    }
};

// The compressor and decompressor are allocated once and reused for every call, so their setup
// stays out of the timings.
struct libdeflate_codec : codec {
    libdeflate_compressor* c;
    libdeflate_decompressor* d;
    explicit libdeflate_codec(int level) {
        c = libdeflate_alloc_compressor(level);
        d = libdeflate_alloc_decompressor();
        if (c == nullptr || d == nullptr) fail("libdeflate allocation failed");
        id = "libdeflate-" + std::to_string(level);
        name = "libdeflate";
        setting = "raw deflate, level " + std::to_string(level);
        // Of the levels made in all_codecs, 6 and 12, this marks 12.
        slow = level >= 10;
    }
    ~libdeflate_codec() override {
        libdeflate_free_compressor(c);
        libdeflate_free_decompressor(d);
    }
    std::size_t bound(std::size_t n) override { return libdeflate_deflate_compress_bound(c, n); }
    bool compress(const bytes& in, bytes& out, std::size_t& size) override {
        size = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
        // libdeflate reports output that does not fit by returning 0, which is therefore a failure
        // for any input that has bytes.
        return size != 0 || in.empty();
    }
    bool decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t size) override {
        std::size_t got = 0;
        // Because a place for the actual size is passed, libdeflate accepts a stream that decodes
        // to fewer bytes than the buffer holds; the comparison with size rules that out.
        return libdeflate_deflate_decompress(d, in, n, out, size, &got) == LIBDEFLATE_SUCCESS && got == size;
    }
};

// Both z_streams live as long as the codec and are reset between calls rather than set up again.
// zlib's internal state points back to its z_stream, so the object must not move in memory; the
// unique_ptr that owns it sees to that.
struct zlib_codec : codec {
    z_stream c{};
    z_stream d{};
    explicit zlib_codec(int level) {
        // A negative window size selects raw deflate with a 32 KiB window and no header or
        // checksum. The inflate side below must be given the same sign, or it would look for a
        // zlib header.
        if (deflateInit2(&c, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail("deflateInit2 failed");
        if (inflateInit2(&d, -15) != Z_OK) fail("inflateInit2 failed");
        id = "zlib-" + std::to_string(level);
        name = "zlib";
        setting = "raw deflate, level " + std::to_string(level);
    }
    ~zlib_codec() override {
        deflateEnd(&c);
        inflateEnd(&d);
    }
    std::size_t bound(std::size_t n) override { return deflateBound(&c, static_cast<uLong>(n)); }
    bool compress(const bytes& in, bytes& out, std::size_t& size) override {
        // A reset keeps the level, the window and the allocated memory, and drops what is left of
        // the previous stream.
        if (deflateReset(&c) != Z_OK) return false;
        c.next_in = const_cast<Bytef*>(in.data());
        c.avail_in = static_cast<uInt>(in.size());
        c.next_out = out.data();
        c.avail_out = static_cast<uInt>(out.size());
        // Everything is compressed in one call, so any answer but Z_STREAM_END means that the
        // stream did not fit in out.
        if (deflate(&c, Z_FINISH) != Z_STREAM_END) return false;
        // avail_out has counted down from the capacity: with a 1000-byte buffer and 400 left, the
        // stream is 600 bytes long.
        size = out.size() - c.avail_out;
        return true;
    }
    bool decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t size) override {
        if (inflateReset(&d) != Z_OK) return false;
        d.next_in = const_cast<Bytef*>(in);
        d.avail_in = static_cast<uInt>(n);
        d.next_out = out;
        d.avail_out = static_cast<uInt>(size);
        // Both conditions are needed: the stream must reach its end, and it must have filled the
        // buffer to the last byte. A stream that decodes short leaves avail_out above 0.
        return inflate(&d, Z_FINISH) == Z_STREAM_END && d.avail_out == 0;
    }
};

// Keeps one context for each direction across calls, so that the library can reuse its working
// memory instead of allocating it within the timed calls.
struct zstd_codec : codec {
    ZSTD_CCtx* c;
    ZSTD_DCtx* d;
    int level;
    explicit zstd_codec(int lv) : level(lv) {
        c = ZSTD_createCCtx();
        d = ZSTD_createDCtx();
        if (c == nullptr || d == nullptr) fail("zstd context allocation failed");
        id = "zstd-" + std::to_string(level);
        name = "zstd";
        setting = "level " + std::to_string(level);
        // Marks 19 but not 13, so zstd-13 takes the normal number of samples.
        slow = level >= 19;
    }
    ~zstd_codec() override {
        ZSTD_freeCCtx(c);
        ZSTD_freeDCtx(d);
    }
    std::size_t bound(std::size_t n) override { return ZSTD_compressBound(n); }
    bool compress(const bytes& in, bytes& out, std::size_t& size) override {
        // zstd returns either the length or an error code in the same size_t. After a failure size
        // holds that code, so it may be used only when this function returns true.
        size = ZSTD_compressCCtx(c, out.data(), out.size(), in.data(), in.size(), level);
        return ZSTD_isError(size) == 0;
    }
    bool decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t size) override {
        const std::size_t got = ZSTD_decompressDCtx(d, out, size, in, n);
        return ZSTD_isError(got) == 0 && got == size;
    }
};

// The order here is the order of measurement and of the table rows, whatever order --codecs names
// them in. The codecs are held by pointer because results refer to them by address.
std::vector<std::unique_ptr<codec>> all_codecs() {
    std::vector<std::unique_ptr<codec>> v;
    v.push_back(std::make_unique<lzh8_codec>(false, false));
    v.push_back(std::make_unique<lzh8_codec>(false, true));
    v.push_back(std::make_unique<lzh8_codec>(true, false));
    v.push_back(std::make_unique<lzh8_codec>(true, true));
    v.push_back(std::make_unique<lzh8_stream_codec>());
    v.push_back(std::make_unique<libdeflate_codec>(6));
    v.push_back(std::make_unique<libdeflate_codec>(12));
    v.push_back(std::make_unique<zlib_codec>(6));
    v.push_back(std::make_unique<zstd_codec>(3));
    v.push_back(std::make_unique<zstd_codec>(13));
    v.push_back(std::make_unique<zstd_codec>(19));
    return v;
}

// ---- timing --------------------------------------------------------------------

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy because it sorts. It needs at least one value, which positive() ensures by refusing
// sample and round counts below 1. For an even count it averages the middle two: 1, 2, 3, 10 gives
// 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Calls per sample, so that a sample lasts sample_ms at least; `once` is the
// time of one call.
int calls_for(double once, double sample_ms) {
    // The clock did not advance during the call, so there is nothing to divide by; a fixed count
    // stands in.
    if (once <= 0) return 1000;
    const double k = sample_ms / 1000 / once;
    // Rounds up. With a 1 ms sample, a call of 0.3 ms gives k = 3.33 and so 4 calls, while a call
    // of 2 ms gives k = 0.5 and so a single call.
    return k < 1 ? 1 : static_cast<int>(k + 0.999);
}

// ---- results -------------------------------------------------------------------

struct result {
    std::string file;
    std::size_t size = 0;
    // Not owned: points at a codec in main's vector, which therefore has to outlive the results.
    const codec* c = nullptr;
    std::size_t csize = 0;
    double comp_s = -1;  // median seconds per call; -1: not timed
    double dec_s = -1;
    int comp_samples = 0;
    int dec_rounds = 0;
};

// Decimal megabytes of original data per second: 50000000 bytes in 0.25 s is 200. The -1 of an
// untimed step gives 0, which is what the progress line shows under --decode-only.
double mbps(std::size_t n, double s) { return s > 0 ? static_cast<double>(n) / s / 1e6 : 0; }

// The format must take exactly one double. Text beyond 63 characters would be cut off rather than
// overrun the buffer.
std::string fmt(const char* f, double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, x);
    return buf;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct settings {
    int runs = 5;
    int slow_runs = 3;
    int dec_rounds = 201;
    double sample_ms = 1;
    bool decode_only = false;
    std::vector<std::string> codec_ids;
    std::string tsv, md;
};

bytes read_whole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) fail("cannot open " + path);
    bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) fail("cannot read " + path);
    return b;
}

void check_round_trip(codec& c, const bytes& stream, const bytes& original, bytes& out, const std::string& file,
                      const char* when) {
    // The buffer is shared by the decoders and may already hold the right bytes from the one
    // before. Filling it with a pattern first means that a decoder which writes too little cannot
    // pass on its predecessor's output.
    std::memset(out.data(), 0x5A, out.size());
    if (!c.decompress(stream.data(), stream.size(), out.data(), out.size()) || out != original)
        fail("ROUND TRIP MISMATCH " + std::string(when) + ": " + file + " by " + c.id);
}

// Works in three passes: compress with each codec, compare the lzh8 streams, then decode. The
// index i means the same codec in codecs, streams, calls, times and results, so none of them may
// be reordered or skipped in between.
std::vector<result> measure_file(const std::string& path, std::vector<std::unique_ptr<codec>>& codecs,
                                 const settings& s) {
    const bytes original = read_whole(path);
    const std::string file = base_name(path);
    std::vector<result> results;
    std::vector<bytes> streams;
    std::fprintf(stderr, "== %s (%zu bytes)\n", file.c_str(), original.size());
    // Compression, codec by codec.
    for (auto& c : codecs) {
        result r;
        r.file = file;
        r.size = original.size();
        r.c = c.get();
        // Sized for the worst case, with an extra byte so that the buffer is not empty even if a
        // bound were 0.
        bytes out(c->bound(original.size()) + 1);
        std::size_t size = 0;
        // Set again for each codec, since the one before may have run on the other mask.
        pin(!c->all_threads);
        double t0 = now_s();
        if (!c->compress(original, out, size)) fail("compression failed: " + file + " by " + c->id);
        // This first call does three jobs: it makes the stream, gives the size that later calls
        // must reproduce, and sets how many calls make up a sample. Its own time is not among the
        // samples.
        const double once = now_s() - t0;
        if (!s.decode_only) {
            const int calls = calls_for(once, s.sample_ms);
            const int samples = c->slow ? s.slow_runs : s.runs;
            std::vector<double> times;
            for (int k = 0; k < samples; ++k) {
                std::size_t again = 0;
                // The clock is read outside the inner loop, so the cost of reading it is spread
                // over the calls of the sample.
                t0 = now_s();
                for (int i = 0; i < calls; ++i)
                    if (!c->compress(original, out, again)) fail("compression failed: " + file + " by " + c->id);
                times.push_back((now_s() - t0) / calls);
                // The same input and settings must give the same length. The stream kept for
                // decoding is the one from the last call, and size has to describe it.
                if (again != size) fail("compressed size changed between runs: " + file + " by " + c->id);
            }
            r.comp_s = median(times);
            r.comp_samples = samples;
        }
        // Cut to the stream's length only now, because compress takes out.size() as its capacity
        // and the timed calls needed the full bound.
        out.resize(size);
        r.csize = size;
        streams.push_back(std::move(out));
        results.push_back(r);
    }
    // The last codec may have left the thread on the whole mask; the decoders below are timed on
    // one CPU.
    pin(true);
    // Streams that must be equal: every thread count gives the same bytes.
    for (std::size_t i = 0; i < codecs.size(); ++i)
        for (std::size_t j = 0; j < codecs.size(); ++j)
            if (i != j && codecs[i]->name == "lzh8" && codecs[j]->name == "lzh8" && codecs[i]->all_threads &&
                !codecs[j]->all_threads && codecs[i]->id.substr(0, 5) == codecs[j]->id.substr(0, 5) &&
                streams[i] != streams[j])
                fail("lzh8 streams differ between thread counts: " + file + " " + codecs[i]->id + " " + codecs[j]->id);
    // Decompression, interleaved: each round runs every decoder once.
    bytes out(original.size() ? original.size() : 1);
    // The vector was made with at least one byte, and shrinking it keeps that memory. For an empty
    // file data() is thus still a real pointer, which inflate requires even when there is nothing
    // to write.
    out.resize(original.size());
    std::vector<int> calls(codecs.size());
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        check_round_trip(*codecs[i], streams[i], original, out, file, "before timing");
        const double t0 = now_s();
        // The result is not looked at because the same stream has just been decoded and compared.
        // This call serves to estimate the time of one decode, after the check has warmed the
        // caches.
        codecs[i]->decompress(streams[i].data(), streams[i].size(), out.data(), out.size());
        // Fixed once per codec, so that every round repeats a decoder the same number of times and
        // the rounds can be compared.
        calls[i] = calls_for(now_s() - t0, s.sample_ms);
    }
    std::vector<std::vector<double>> times(codecs.size());
    for (int round = 0; round < s.dec_rounds; ++round) {
        for (std::size_t i = 0; i < codecs.size(); ++i) {
            const double t0 = now_s();
            for (int k = 0; k < calls[i]; ++k)
                if (!codecs[i]->decompress(streams[i].data(), streams[i].size(), out.data(), out.size()))
                    fail("decompression failed: " + file + " by " + codecs[i]->id);
            times[i].push_back((now_s() - t0) / calls[i]);
        }
    }
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        // Inside the timed loop only the return value is tested, since comparing the bytes would
        // cost time. This second comparison shows that the reused decoder state still gives the
        // right bytes after all the rounds.
        check_round_trip(*codecs[i], streams[i], original, out, file, "after timing");
        results[i].dec_s = median(times[i]);
        results[i].dec_rounds = s.dec_rounds;
        const result& r = results[i];
        std::fprintf(stderr, "   %-14s %10zu bytes  ratio %7.3f  comp %8.1f MB/s  dec %8.1f MB/s\n", r.c->id.c_str(),
                     r.csize, r.csize ? static_cast<double>(r.size) / static_cast<double>(r.csize) : 0.0,
                     mbps(r.size, r.comp_s), mbps(r.size, r.dec_s));
    }
    return results;
}

// ---- output --------------------------------------------------------------------

void write_tsv(const std::string& path, const std::vector<result>& results) {
    std::ofstream f(path);
    if (!f) fail("cannot write " + path);
    // The column names must stay in step with the order of the fields written below.
    f << "file\tbytes\tcodec\tlibrary\tsetting\tcompressed\tratio\tcomp_s\tcomp_mbps\tdec_s\tdec_mbps\tcomp_samples\tdec_"
         "rounds\n";
    for (const result& r : results) {
        // A row has the same number of fields in both modes: an untimed compression writes "-" for
        // its time and speed, and 0 for its samples.
        f << r.file << '\t' << r.size << '\t' << r.c->id << '\t' << r.c->name << '\t' << r.c->setting << '\t' << r.csize
          << '\t' << fmt("%.4f", r.csize ? static_cast<double>(r.size) / static_cast<double>(r.csize) : 0.0) << '\t'
          << (r.comp_s >= 0 ? fmt("%.9f", r.comp_s) : "-") << '\t'
          << (r.comp_s >= 0 ? fmt("%.2f", mbps(r.size, r.comp_s)) : "-") << '\t' << fmt("%.9f", r.dec_s) << '\t'
          << fmt("%.2f", mbps(r.size, r.dec_s)) << '\t' << r.comp_samples << '\t' << r.dec_rounds << '\n';
    }
}

std::string markdown(const std::vector<result>& results, const settings& s) {
    std::ostringstream o;
    std::vector<std::string> files;
    std::vector<const codec*> order;
    // Files and codecs are collected in order of first appearance, which gives the tables the
    // command line's file order and the codec order of all_codecs.
    for (const result& r : results) {
        if (std::find(files.begin(), files.end(), r.file) == files.end()) files.push_back(r.file);
        if (std::find(order.begin(), order.end(), r.c) == order.end()) order.push_back(r.c);
    }
    // Returns a pointer into results, valid because the vector does not change while the tables
    // are made, or null when that pair was not measured.
    const auto find = [&](const std::string& f, const std::string& id) -> const result* {
        for (const result& r : results)
            if (r.file == f && r.c->id == id) return &r;
        return nullptr;
    };
    o << "Compression: median of " << s.runs << " samples (" << s.slow_runs
      << " for libdeflate -12 and zstd -19); decompression: median of " << s.dec_rounds
      << " rounds, each round timing every decoder once in turn. A sample repeats its call until it has run "
      << fmt("%.0f", s.sample_ms)
      << " ms and counts the mean call. MB/s = original bytes / 10^6 per second. Single-threaded work pinned to "
         "one CPU; lzh8 \"all threads\" on all "
      << masks.count << " CPUs the benchmark was given. Every stream was decoded and compared with the original.\n\n";
    o << "### Totals over " << files.size() << " files\n\n";
    o << "| codec | setting | compressed bytes | ratio | compression MB/s | decompression MB/s |\n";
    o << "| --- | --- | ---: | ---: | ---: | ---: |\n";
    for (const codec* c : order) {
        std::size_t n = 0, cs = 0;
        double ct = 0, dt = 0;
        bool timed = true;
        // The total speed is total bytes over total time, not a mean of speeds. 10 MB in 0.1 s and
        // 90 MB in 0.3 s make 100 MB in 0.4 s, so 250 MB/s, where averaging 100 and 300 would give
        // 200.
        for (const std::string& f : files) {
            const result* r = find(f, c->id);
            if (!r) continue;
            n += r->size;
            cs += r->csize;
            ct += r->comp_s;
            dt += r->dec_s;
            // An untimed file has added -1 to ct, so a single one makes the sum meaningless and
            // the cell becomes "-".
            timed = timed && r->comp_s >= 0;
        }
        o << "| " << c->name << " | " << c->setting << " | " << cs << " | "
          << fmt("%.3f", cs ? static_cast<double>(n) / static_cast<double>(cs) : 0.0) << " | "
          << (timed ? fmt("%.1f", mbps(n, ct)) : "-") << " | " << fmt("%.1f", mbps(n, dt)) << " |\n";
    }
    o << "\n";
    // Looking at the first file is enough, as the same codecs run on every file. It also
    // guarantees that ld below is not null.
    if (find(files.front(), "libdeflate-6") && (find(files.front(), "lzh8-1") || find(files.front(), "lzh8-all"))) {
        o << "### Decoder time per file against libdeflate -6 (raw deflate)\n\n";
        o << "lzh8 decompression time / libdeflate decompression time of the same file compressed by libdeflate at "
             "level 6 (below 1: lzh8 decodes faster).\n\n";
        o << "| file | bytes | lzh8 strict stream | lzh8 nonstrict stream |\n| --- | ---: | ---: | ---: |\n";
        for (const std::string& f : files) {
            const result* ld = find(f, "libdeflate-6");
            // The single-threaded entry is preferred, and the all-threads one stands in when
            // --codecs left it out. Their streams are equal and both decode on one CPU, so either
            // gives the decoder's time.
            const result* a = find(f, "lzh8-1") ? find(f, "lzh8-1") : find(f, "lzh8-all");
            const result* b = find(f, "lzh8ns-1") ? find(f, "lzh8ns-1") : find(f, "lzh8ns-all");
            // A decode of 0.8 ms against libdeflate's 1.0 ms prints 0.80. A form that was not
            // selected prints "-".
            o << "| " << f << " | " << ld->size << " | " << (a ? fmt("%.2f", a->dec_s / ld->dec_s) : "-") << " | "
              << (b ? fmt("%.2f", b->dec_s / ld->dec_s) : "-") << " |\n";
        }
        o << "\n";
    }
    for (const std::string& f : files) {
        o << "### " << f << "\n\n";
        o << "| codec | setting | compressed bytes | ratio | compression MB/s | decompression MB/s |\n";
        o << "| --- | --- | ---: | ---: | ---: | ---: |\n";
        for (const codec* c : order) {
            const result* r = find(f, c->id);
            if (!r) continue;
            o << "| " << c->name << " | " << c->setting << " | " << r->csize << " | "
              << fmt("%.3f", r->csize ? static_cast<double>(r->size) / static_cast<double>(r->csize) : 0.0) << " | "
              << (r->comp_s >= 0 ? fmt("%.1f", mbps(r->size, r->comp_s)) : "-") << " | "
              << fmt("%.1f", mbps(r->size, r->dec_s)) << " |\n";
        }
        o << "\n";
    }
    return o.str();
}

int positive(const char* option, const char* value) {
    char* end = nullptr;
    const long v = std::strtol(value, &end, 10);
    // Refuses an empty value, trailing characters as in "12x", and numbers outside 1 to 100000. A
    // number too large for long comes back from strtol as LONG_MAX and fails the range test, so
    // the cast below cannot lose anything.
    if (end == value || *end != '\0' || v < 1 || v > 100000) fail(std::string(option) + " wants a positive number");
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    settings s;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference and moves it on, so that the loop does not take the option's
        // value for a file name.
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc) fail(a + " wants a value");
            return argv[++i];
        };
        if (a == "--runs") s.runs = positive("--runs", value());
        else if (a == "--slow-runs") s.slow_runs = positive("--slow-runs", value());
        else if (a == "--dec-rounds") s.dec_rounds = positive("--dec-rounds", value());
        else if (a == "--sample-ms") s.sample_ms = positive("--sample-ms", value());
        else if (a == "--decode-only") s.decode_only = true;
        else if (a == "--no-pin") masks.pin = false;
        else if (a == "--tsv") s.tsv = value();
        else if (a == "--md") s.md = value();
        else if (a == "--codecs") {
            std::stringstream list(value());
            // Empty items are dropped, so "zlib-6,,zstd-3" names two codecs. If no id remains, the
            // list counts as not given and every codec runs.
            for (std::string id; std::getline(list, id, ',');)
                if (!id.empty()) s.codec_ids.push_back(id);
        } else if (a == "-h" || a == "--help") {
            std::puts("usage: inproc [--runs N] [--slow-runs N] [--dec-rounds N] [--sample-ms M] [--codecs LIST]\n"
                      "              [--decode-only] [--tsv FILE] [--md FILE] [--no-pin] FILE...\n"
                      "codecs: lzh8-1 lzh8-all lzh8ns-1 lzh8ns-all libdeflate-6 libdeflate-12 zlib-6 zstd-3 zstd-13 zstd-19");
            return 0;
        } else if (!a.empty() && a[0] == '-') fail("unknown option " + a);
        else files.push_back(a);
    }
    if (files.empty()) fail("no files given (--help for usage)");
    // Runs under --no-pin as well, since the report prints the number of CPUs.
    init_masks();
    std::vector<std::unique_ptr<codec>> codecs = all_codecs();
    if (!s.codec_ids.empty()) {
        // All the names are checked before anything is removed, so a misspelt id stops the program
        // instead of quietly shortening the tables.
        for (const std::string& id : s.codec_ids)
            if (std::none_of(codecs.begin(), codecs.end(), [&](const auto& c) { return c->id == id; }))
                fail("unknown codec " + id);
        // Removes what was not named and keeps the rest in table order; naming an id twice changes
        // nothing. This moves the owning pointers, not the codecs themselves, and has to come
        // before results start pointing at them.
        std::erase_if(codecs, [&](const auto& c) {
            return std::find(s.codec_ids.begin(), s.codec_ids.end(), c->id) == s.codec_ids.end();
        });
    }
    std::vector<result> results;
    for (const std::string& f : files) {
        std::vector<result> r = measure_file(f, codecs, s);
        results.insert(results.end(), r.begin(), r.end());
    }
    // Output begins only after the last file has been measured, so a failed check in any file
    // leaves no partial tables behind.
    if (!s.tsv.empty()) write_tsv(s.tsv, results);
    const std::string md = markdown(results, s);
    if (s.md.empty()) {
        std::fputs(md.c_str(), stdout);
    } else {
        std::ofstream f(s.md);
        if (!(f << md)) fail("cannot write " + s.md);
    }
    return 0;
}
