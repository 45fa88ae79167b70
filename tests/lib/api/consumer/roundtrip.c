/*
 * A program of someone who uses liblzh8, in C99: built against an installed
 * library (through pkg-config, or CMake's find_package), it compresses a file
 * in both forms and at several thread counts, writes the streams next to it
 * for comparison with the programs' own, decodes them back, and shows that
 * failures come back as values while the process goes on.
 *
 *   roundtrip INPUT OUTPUT_PREFIX
 *
 * writes OUTPUT_PREFIX.strict and OUTPUT_PREFIX.nonstrict and prints one
 * line per check; exit status 0 when every check held.
 */
#include <lzh8.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counts the checks that did not hold. Only check() changes it, and main turns it into the exit
   status at the end: 0 or 1, while 2 is kept for wrong arguments or an unreadable input. */
static int failures = 0;

/* A failed check is printed and counted but does not stop the program, so the lines after it still
   run. */
static void check(int ok, const char *what) {
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) failures++;
}

/* Reads until fread gives nothing, doubling the buffer whenever it is full. A file of 100000 bytes
   takes 65536, then 34464 after growing to 131072, then a read of 0 ends the loop. The caller
   frees the result. */
static unsigned char *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    unsigned char *data = NULL;
    size_t have = 0, room = 0, got;
    if (f == NULL) return NULL;
    do {
        /* Growing before the read keeps room above have, so fread is never asked for 0 bytes and a
           result of 0 really ends the input. */
        if (have == room) {
            unsigned char *bigger;
            room = room == 0 ? 65536 : 2 * room;
            bigger = (unsigned char *)realloc(data, room);
            if (bigger == NULL) break;
            data = bigger;
        }
        got = fread(data + have, 1, room - have, f);
        have += got;
    } while (got > 0);
    fclose(f);
    *size = have;
    return data != NULL ? data : (unsigned char *)malloc(1);
}

static int write_file(const char *path, const void *data, size_t size) {
    FILE *f = fopen(path, "wb");
    int ok;
    if (f == NULL) return 0;
    ok = fwrite(data, 1, size, f) == size;
    /* fclose comes first in the condition so that the file is closed even after a short write. Its
       result counts too, since buffered bytes may fail to reach the file only then. */
    return fclose(f) == 0 && ok;
}

int main(int argc, char **argv) {
    size_t in_size = 0;
    unsigned char *in;
    char path[4096];
    int form, threads;
    struct lzh8_error error;
    if (argc != 3) {
        fprintf(stderr, "usage: roundtrip INPUT OUTPUT_PREFIX\n");
        return 2;
    }
    in = read_file(argv[1], &in_size);
    if (in == NULL) {
        fprintf(stderr, "roundtrip: cannot read %s\n", argv[1]);
        return 2;
    }
    check(lzh8_version_number() == LZH8_VERSION_NUMBER, "library and header versions agree");
    check(strcmp(lzh8_version_string(), LZH8_VERSION_STRING) == 0, "version strings agree");

    /* form serves both as the nonstrict option and as the choice of name in messages and file
       suffixes. */
    for (form = 0; form <= 1; form++) {
        size_t bound = lzh8_compress_bound(in_size), first_size = 0;
        unsigned char *first = NULL;
        for (threads = 0; threads <= 3; threads++) {
            struct lzh8_options options;
            /* The extra byte keeps the size above zero for an empty input. It also leaves the
               decoder spare room, so back_size has to come out equal to in_size by its own count. */
            unsigned char *packed = (unsigned char *)malloc(bound), *back = (unsigned char *)malloc(in_size + 1);
            size_t packed_size = 0, decoded = 0, back_size = 0;
            char what[128];
            /* Clears every option that is not set below. */
            memset(&options, 0, sizeof options);
            options.nonstrict = form;
            options.threads = threads;
            sprintf(what, "%s, %d threads: compressed", form ? "nonstrict" : "strict", threads);
            check(lzh8_compress(in, in_size, packed, bound, &packed_size, &options, &error) == LZH8_OK, what);
            sprintf(what, "%s, %d threads: decoded size from the header", form ? "nonstrict" : "strict", threads);
            check(lzh8_decoded_size(packed, packed_size, &decoded, NULL) == LZH8_OK && decoded == in_size, what);
            sprintf(what, "%s, %d threads: decoded back", form ? "nonstrict" : "strict", threads);
            check(lzh8_decompress(packed, packed_size, back, in_size + 1, &back_size, &error) == LZH8_OK &&
                      back_size == in_size && memcmp(back, in, in_size) == 0,
                  what);
            /* The pass with 0 threads hands its buffer to first, which outlives the inner loop as
               the reference. Later passes compare with it and free their own. */
            if (first == NULL) {
                first = packed;
                first_size = packed_size;
            } else {
                sprintf(what, "%s, %d threads: the same bytes as with 0 threads", form ? "nonstrict" : "strict",
                        threads);
                check(packed_size == first_size && memcmp(packed, first, first_size) == 0, what);
                free(packed);
            }
            free(back);
        }
        sprintf(path, "%s.%s", argv[2], form ? "nonstrict" : "strict");
        /* Writes the stream made with 0 threads; the others were only compared with it. */
        check(write_file(path, first, first_size), "stream written");
        free(first);
    }

    {
        /* Failures as values: the process goes on after each. */
        unsigned char not_lzh8[8] = {0x41, 0, 0, 0, 0, 0, 0, 0};
        unsigned char out[16];
        size_t out_size = 0;
        size_t bound = lzh8_compress_bound(in_size);
        unsigned char *packed = (unsigned char *)malloc(bound);
        size_t packed_size = 0;
        int code = lzh8_decompress(not_lzh8, sizeof not_lzh8, out, sizeof out, &out_size, &error);
        /* Searches for part of the message, so the text in front of the colon may vary. */
        check(code == LZH8_E_NOT_LZH8 && strstr(error.message, ":analyze_LZH8: not LZH8") != NULL,
              "not LZH8, as a value");
        printf("  message: %s\n", error.message);
        lzh8_compress(in, in_size, packed, bound, &packed_size, NULL, NULL);
        if (packed_size > 0) {
            unsigned char *back = (unsigned char *)malloc(in_size + 1);
            /* Half of the stream, rounded down: 1001 bytes give 500. */
            code = lzh8_decompress(packed, packed_size / 2, back, in_size + 1, &out_size, &error);
            check(code == LZH8_E_TRUNCATED && strstr(error.message, ":fread: unexpected EOF") != NULL,
                  "unexpected EOF, as a value");
            printf("  message: %s\n", error.message);
            /* One byte short of what is needed. For an empty input, in_size - 1 would wrap round
               to a huge capacity, so 0 is passed and the next check holds whatever the code. */
            code = lzh8_decompress(packed, packed_size, back, in_size > 0 ? in_size - 1 : 0, &out_size, &error);
            check(in_size == 0 || code == LZH8_E_OUTPUT_TOO_SMALL, "an output buffer too small, as a value");
            free(back);
        }
        /* Comes after the decodes because it may overwrite the stream in packed. */
        code = lzh8_compress(in, in_size, packed, 10, &packed_size, NULL, &error);
        check(code == LZH8_E_OUTPUT_TOO_SMALL, "a compression buffer too small, as a value");
        free(packed);
    }
    free(in);
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
