/*
 * liblzh8: compression and decompression of the LZH8 format.
 *
 * An LZH8 stream is a header (type byte 0x40 and the decoded size), two
 * Huffman code tables and the coded LZSS tokens: literal bytes and
 * back-references of 3 to 258 bytes up to 65536 bytes back. The compressor
 * writes exactly the bytes the LZH8 compression algorithm defines for its
 * input: the same input and settings always give the same stream, on every
 * system and at any thread count.
 *
 * Every function here works on memory buffers supplied by the caller. None
 * prints or ends the process, and none keeps state between calls but the
 * streaming decoder, whose state is the caller's struct lzh8_decoder; all
 * may be called from several threads at once, on different buffers. Functions that can
 * fail return 0 on success and one of the nonzero LZH8_E_* codes on
 * failure, and then describe the failure in *error when error is not NULL.
 *
 * Usable from C99 and C++.
 */
#ifndef LZH8_H
#define LZH8_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(LZH8_SHARED)
#if defined(LZH8_BUILDING)
#define LZH8_API __declspec(dllexport)
#else
#define LZH8_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(LZH8_BUILDING)
#define LZH8_API __attribute__((visibility("default")))
#else
#define LZH8_API
#endif

/* The version of this header; lzh8_version_number() gives the library's. */
#define LZH8_VERSION_MAJOR 0
#define LZH8_VERSION_MINOR 8
#define LZH8_VERSION_PATCH 0
/* The three numbers as text, "MAJOR.MINOR.PATCH"; the build takes the
 * project's version from the numbers above, its one source. */
#define LZH8_VERSION_TEXT_(n) #n
#define LZH8_VERSION_TEXT(n) LZH8_VERSION_TEXT_(n)
#define LZH8_VERSION_STRING \
    LZH8_VERSION_TEXT(LZH8_VERSION_MAJOR) "." LZH8_VERSION_TEXT(LZH8_VERSION_MINOR) "." LZH8_VERSION_TEXT(LZH8_VERSION_PATCH)
/* MAJOR * 10000 + MINOR * 100 + PATCH. */
#define LZH8_VERSION_NUMBER (LZH8_VERSION_MAJOR * 10000 + LZH8_VERSION_MINOR * 100 + LZH8_VERSION_PATCH)

/* Failure codes. The message of struct lzh8_error says more. */
#define LZH8_OK 0
#define LZH8_E_INVALID_ARGUMENT 1 /* a required pointer is NULL, or options hold an unknown value */
#define LZH8_E_TOO_LARGE 2        /* an input of 2^31 bytes or more (compression) */
#define LZH8_E_NO_MEMORY 3        /* an allocation failed */
#define LZH8_E_OUTPUT_TOO_SMALL 4 /* out_capacity cannot hold the result; nothing was written past it */
#define LZH8_E_NOT_LZH8 5         /* the first byte is not the LZH8 type byte 0x40 */
#define LZH8_E_TRUNCATED 6        /* the stream ends before its decoded size is reached */
#define LZH8_E_CORRUPT 7          /* a code table or a back-reference that no valid stream holds */
#define LZH8_E_UNCODABLE 8        /* the input's symbol counts need a code the format cannot carry */
#define LZH8_E_IO 9               /* a read or write of a file failed (programs only) */
#define LZH8_E_INTERNAL 10        /* an internal consistency check failed */

/* Room for the longest message, its terminating NUL included. */
#define LZH8_ERROR_MESSAGE_SIZE 256

/*
 * What went wrong. `message` is exactly the report line that the programs
 * vorpack, vorpack_nonstrict and vorunpack print on standard error for the
 * same failure, without the newline: the place where it was found (source
 * file, line, function), then the failed operation with the system's error
 * text, or a short message, for instance
 *     lzh8_decode.cpp:99:analyze_LZH8: not LZH8
 *     file_io.cpp:179:get_byte:fread: unexpected EOF
 * Line numbers vary from release to release; the rest does not.
 */
struct lzh8_error {
    int code;                              /* one of the LZH8_E_* codes */
    char message[LZH8_ERROR_MESSAGE_SIZE]; /* NUL-terminated */
};

/*
 * Compression settings. Set every field, or zero the whole struct (all zero
 * is the default, as is passing NULL): fields added later take 0 as their
 * default and must stay 0 in `reserved`.
 */
struct lzh8_options {
    /* 0: the strict form (vorpack): a 32768-byte window, never a
     *    back-reference to the byte just before.
     * 1: the nonstrict form (vorpack_nonstrict): a 65536-byte window,
     *    distance 1 allowed. Both are read by every LZH8 decoder. */
    int nonstrict;
    /* 0: as many worker threads as the CPUs this process may use (its
     *    affinity mask and CPU quota); n > 0: at most n, 1 meaning the
     *    calling thread alone. The output does not depend on it. */
    int threads;
    int reserved[6];
};

/* The library's version as LZH8_VERSION_NUMBER and LZH8_VERSION_STRING
 * give it; they differ from the header's when an application runs with
 * another build of the library than it was compiled with. */
LZH8_API unsigned lzh8_version_number(void);
LZH8_API const char *lzh8_version_string(void);

/*
 * The largest stream lzh8_compress can produce for an input of in_size
 * bytes, in either form: a buffer of this size never fails with
 * LZH8_E_OUTPUT_TOO_SMALL. 0 for sizes that lzh8_compress refuses
 * (2^31 bytes or more), and where the bound does not fit a size_t.
 *
 * It is the header (4 bytes, or 8 for in_size 0 and from 2^24 on), both
 * table sections at their largest (1180 bytes together) and
 * ceil(23277 * in_size / 2813) token bits (8.275 a byte) in whole 32-bit
 * words: 1,085,780 for 1 MiB. The compressor's Huffman codes cost no more
 * than any other prefix code for the same tokens, and for every mix of
 * literals and back-references one of two such codes stays within that
 * many bits. Incompressible data comes within 4 % of it.
 */
LZH8_API size_t lzh8_compress_bound(size_t in_size);

/*
 * Compresses in_size bytes at `in` (which may be NULL when in_size is 0)
 * into `out`, which has room for out_capacity bytes, and stores the
 * stream's length in *out_size. options may be NULL (all defaults).
 *
 * Fails with LZH8_E_TOO_LARGE for an input of 2^31 bytes or more,
 * LZH8_E_OUTPUT_TOO_SMALL when the stream does not fit (the buffer then
 * holds a part of it; lzh8_compress_bound gives a size that always fits),
 * LZH8_E_NO_MEMORY, LZH8_E_UNCODABLE for inputs whose symbol counts are so
 * skewed that a code would need 32 bits or more (some inputs of millions of
 * tokens), and LZH8_E_INVALID_ARGUMENT. *out_size is set only on success.
 *
 * Memory, besides the caller's buffers: the tokens of the parse, at most
 * 9/8 of in_size (a literal takes 9 bits, a back-reference 25 for at least
 * 3 input bytes), and search structures of 0.94 MiB (strict form) or
 * 1.1 MiB (nonstrict form) for the calling thread and each worker thread,
 * of which there is up to one per allowed CPU and at most 16; where the
 * input has long stretches of few distinct bytes, a thread also sorts a
 * segment of it in up to 3.3 MiB (6.5 MiB), all threads together in at
 * most 4 MiB and a quarter of in_size. In all, at most 1.5 bytes per
 * input byte + 16 MiB besides the caller's buffers (the programs, which
 * hold the input: the input + 1.5 bytes per input byte + 16 MiB). Where
 * threads or their memory cannot be had, the parse goes on with fewer,
 * down to the calling thread alone: a call fails for memory only where one
 * thread would.
 */
LZH8_API int lzh8_compress(const void *in, size_t in_size, void *out, size_t out_capacity, size_t *out_size,
                           const struct lzh8_options *options, struct lzh8_error *error);

/*
 * The decoded size that the stream's header announces, from its first 4 or
 * 8 bytes alone: nothing else of the stream is checked. Fails with
 * LZH8_E_TRUNCATED when in_size is too short for the header, LZH8_E_NOT_LZH8
 * and LZH8_E_INVALID_ARGUMENT.
 */
LZH8_API int lzh8_decoded_size(const void *in, size_t in_size, size_t *decoded_size, struct lzh8_error *error);

/*
 * The decoded size as lzh8_decoded_size gives it, once it has been checked
 * against the most that a stream of in_size bytes can decode to: a size to
 * allocate for lzh8_decompress without trusting the header, which a
 * damaged or hostile stream can make announce up to 4 GiB.
 *
 * The most is 0 when in_size is at most H + 12, else 1032 * (in_size - H -
 * 12) - 256, where H is the header's length (4, or 8 in the long form): the
 * smallest tables that let a stream decode anything take 12 bytes, and every
 * 2 bits of what follows code at most 258 bytes. Every stream that
 * lzh8_decompress decodes passes, padding or further bytes after it
 * included; a size of 0 always does.
 *
 * Fails as lzh8_decoded_size does, and with LZH8_E_CORRUPT when the
 * announced size exceeds that most (a stream cut short can fail so too):
 * the message then names both sizes and in_size, as in
 *     api.cpp:183:lzh8_check_decoded_size: announced size 4294967295 exceeds 0 for a stream of 8 bytes
 * *decoded_size is set only on success.
 */
LZH8_API int lzh8_check_decoded_size(const void *in, size_t in_size, size_t *decoded_size,
                                     struct lzh8_error *error);

/*
 * Decodes the stream of in_size bytes at `in` into `out`, which has room
 * for out_capacity bytes, and stores the decoded size in *out_size. Bytes
 * after the end of the stream are ignored.
 *
 * Fails with LZH8_E_OUTPUT_TOO_SMALL when out_capacity is below the
 * announced size (checked before anything is decoded; nothing is written
 * then), LZH8_E_NOT_LZH8, LZH8_E_TRUNCATED, LZH8_E_CORRUPT, LZH8_E_NO_MEMORY
 * and LZH8_E_INVALID_ARGUMENT. After a failure the content of `out` is
 * unspecified and *out_size is not set.
 *
 * Memory: a few tens of KiB of tables besides the caller's buffers.
 */
LZH8_API int lzh8_decompress(const void *in, size_t in_size, void *out, size_t out_capacity, size_t *out_size,
                             struct lzh8_error *error);

/*
 * As lzh8_decompress, and stores in *in_used the length of the stream
 * itself, as a compressor writes it: the header, both table sections and
 * the token bits taken, rounded up to whole 32-bit words (a compressor fills
 * its last word with zero bits; a stream of decoded size 0 has no token
 * words), but never more than in_size. The next stream of a concatenation
 * begins at in + *in_used. A stream cut inside the padding of its last word
 * is still decoded, and *in_used is then in_size. *in_used and *out_size
 * are set only on success; both pointers are required.
 */
LZH8_API int lzh8_decompress_ex(const void *in, size_t in_size, void *out, size_t out_capacity, size_t *in_used,
                                size_t *out_size, struct lzh8_error *error);

/*
 * The name of a failure code as it is written here, "LZH8_OK" or
 * "LZH8_E_TRUNCATED" for instance, and "LZH8_E_UNKNOWN" for a code this
 * library does not know. A constant string: never NULL, never freed.
 */
LZH8_API const char *lzh8_error_name(int code);

/*
 * Streaming decompression: a stream fed in slices of any size, its decoded
 * bytes taken in slices of any size, in memory of about 270 KiB whatever
 * the stream's length (the code tables, the 64 KiB of history that a
 * back-reference can reach, up to 128 KiB decoded ahead and a 32 KiB input
 * stage). It decodes the same bytes as lzh8_decompress and fails with the
 * same codes, wherever the slices are cut.
 *
 *     struct lzh8_decoder *d = lzh8_decoder_new();
 *     while (!lzh8_decoder_finished(d)) {
 *         ... in, in_size: the next input, or NULL and 0 at its end ...
 *         if (lzh8_decoder_run(d, in, in_size, &used, out, sizeof out, &made, &error) != LZH8_OK) break;
 *         ... write out[0 .. made); present in + used again next time ...
 *         ... stop when the input is over and the call used and made nothing ...
 *     }
 *     lzh8_decoder_free(d);
 *
 * A decoder holds one stream at a time, and is used by one thread at a
 * time; different decoders are independent.
 */
struct lzh8_decoder; /* opaque */

/* A decoder ready for a stream; NULL when its memory cannot be had. */
LZH8_API struct lzh8_decoder *lzh8_decoder_new(void);

/* Makes the decoder ready for a new stream, after a finished one or a
 * failure, or in the middle of one. */
LZH8_API void lzh8_decoder_reset(struct lzh8_decoder *d);

/* Releases the decoder; NULL is allowed. */
LZH8_API void lzh8_decoder_free(struct lzh8_decoder *d);

/*
 * Takes stream bytes from in[0 .. in_size) and gives decoded bytes into
 * out[0 .. out_capacity), and stores in *in_used and *out_size how many of
 * each it used (on every call, failed ones included). Input that was not
 * used must be presented again, first, in the next call. in == NULL with
 * in_size == 0 says that the input is over: only then does a stream that
 * ends before its decoded size fail, with LZH8_E_TRUNCATED.
 *
 * Returns LZH8_OK while nothing is wrong: the stream may need more input,
 * have more output waiting (a call that fills out_capacity), or be
 * finished (lzh8_decoder_finished). The bytes after the end of a stream,
 * as lzh8_decompress_ex counts it, are left unused, so that a next stream
 * of a concatenation begins at the first byte not used once the decoder
 * has finished. A stream cut inside the padding of its last word finishes
 * when the input is over.
 *
 * Fails with the codes lzh8_decompress has for the same stream
 * (LZH8_E_NOT_LZH8, LZH8_E_TRUNCATED, LZH8_E_CORRUPT), and then every later
 * call returns the same failure until lzh8_decoder_reset; the decoded bytes
 * given out before a failure are those the stream decodes to, up to some
 * point before the failure. LZH8_E_INVALID_ARGUMENT (d, in_used or out_size
 * NULL, in NULL with in_size not 0, out NULL with out_capacity not 0)
 * leaves the decoder as it was.
 */
LZH8_API int lzh8_decoder_run(struct lzh8_decoder *d, const void *in, size_t in_size, size_t *in_used, void *out,
                              size_t out_capacity, size_t *out_size, struct lzh8_error *error);

/* 1 once the whole stream is decoded and given out, and its own bytes,
 * the padding of its last word included, are taken (or the input is
 * over); else 0. */
LZH8_API int lzh8_decoder_finished(const struct lzh8_decoder *d);

#ifdef __cplusplus
}
#endif

#endif /* LZH8_H */
