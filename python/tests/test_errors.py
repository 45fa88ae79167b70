"""Failures: the library's as lzh8.Error with its code and report line,
arguments that Python refuses itself, and headers that announce more than
their stream can hold, refused before anything is allocated."""

import mmap
import os
import pickle
import re
import subprocess
import sys
import textwrap

import lzh8
import pytest

from conftest import program, random_bytes, run_program, text

# Its tables take more than 40 bytes, and 40 bytes could code its size.
GOOD = lzh8.compress(text(20_000, 6))
CORRUPT_TABLES = GOOD[:6] + b"\xff" * 34 + GOOD[40:]


# Streams that the decoder refuses, with the code and the end of the report
# line; each message is exactly vorunpack's report for the same file.
DAMAGED = [
    ("empty", b"", lzh8.E_TRUNCATED, r"get_32_le:fread: unexpected EOF"),
    ("three bytes", b"\x40\x01\x00", lzh8.E_TRUNCATED, r"get_32_le:fread: unexpected EOF"),
    ("not LZH8", b"\x41\x0c\0\0\0\0\0\0", lzh8.E_NOT_LZH8, r"analyze_LZH8: not LZH8"),
    ("cut in the tables", GOOD[:40], lzh8.E_TRUNCATED, r"get_\w+:fread: unexpected EOF"),
    ("cut in the token bits", GOOD[: len(GOOD) * 3 // 4], lzh8.E_TRUNCATED, r"get_byte:fread: unexpected EOF"),
    ("damaged tables", CORRUPT_TABLES, lzh8.E_CORRUPT, r"analyze_LZH8: corrupt (length|displen) table"),
]


@pytest.mark.parametrize("stream, code, report", [c[1:] for c in DAMAGED], ids=[c[0] for c in DAMAGED])
def test_decoder_failures_are_errors_with_the_programs_report(stream, code, report, tmp_path):
    with pytest.raises(lzh8.Error) as caught:
        lzh8.decompress(stream)
    error = caught.value
    assert error.code == code
    assert isinstance(error.message, str)
    # str() names the code and its meaning, then the report line.
    assert str(error).startswith(lzh8.error_name(code) + ": "), str(error)
    assert str(error).endswith(" (" + error.message + ")"), str(error)
    assert error.args == (str(error),)
    assert re.fullmatch(r"\w+\.cpp:\d+:" + report, error.message), error.message
    with pytest.raises(lzh8.Error) as again:
        lzh8.decompress_prefix(stream)
    assert (again.value.code, again.value.message) == (code, error.message)
    if os.environ.get("LZH8_VORUNPACK"):
        status, output, report_line = run_program("LZH8_VORUNPACK", stream, tmp_path)
        assert (status, output, report_line) == (1, b"", error.message + "\n")


# Headers that promise more than the bytes after them can code: refused by
# the size check, which names both sizes and the stream's length.
REFUSED = [
    ("4 GiB from the 8-byte header", b"\x40\0\0\0\xff\xff\xff\xff", 4294967295, 0),
    ("largest short size from its header", b"\x40\xff\xff\xff", 16777215, 0),
    ("one byte from a stream without token bits", b"\x40\x01\0\0" + bytes(12), 1, 0),
    ("777 bytes from 17", b"\x40\x09\x03\0" + bytes(13), 777, 776),
    ("4 GiB from 64 KiB", b"\x40\0\0\0\xff\xff\xff\xff" + bytes(65536), 4294967295, 67620512),
]


@pytest.mark.parametrize("stream, announced, largest", [c[1:] for c in REFUSED], ids=[c[0] for c in REFUSED])
def test_sizes_no_stream_of_that_length_holds_are_refused(stream, announced, largest):
    for decode in (lzh8.decompress, lzh8.decompress_prefix):
        with pytest.raises(lzh8.Error) as caught:
            decode(stream)
        assert caught.value.code == lzh8.E_CORRUPT
        expected = f"lzh8_check_decoded_size: announced size {announced} exceeds {largest} for a stream of {len(stream)} bytes"
        assert re.fullmatch(r"api\.cpp:\d+:" + expected, caught.value.message), caught.value.message
    # The announcement itself is still what the header says.
    assert lzh8.decoded_size(stream) == announced


def _address_space_limited(code):
    """Runs `code` in a child whose address space may grow by 256 MiB at most."""
    script = textwrap.dedent(
        """
        import resource, sys
        sys.path.insert(0, {path!r})
        import lzh8
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (size + (256 << 20), resource.RLIM_INFINITY))
        """
    ).format(path=os.path.dirname(lzh8.__file__)) + textwrap.dedent(code)
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300, check=False)


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs /proc to measure the address space")
def test_a_header_of_4_gib_allocates_nothing():
    # Under a limit far below 4 GiB, an allocation of the announced size
    # would fail with MemoryError; the check refuses first.
    done = _address_space_limited(
        """
        for stream in (b"\\x40\\0\\0\\0\\xff\\xff\\xff\\xff", b"\\x40\\0\\0\\0\\xff\\xff\\xff\\xff" + bytes(1000)):
            try:
                lzh8.decompress(stream)
            except lzh8.Error as e:
                print(e.code, e.message.split(": ", 1)[1])
        try:
            bytearray(1 << 30)
        except MemoryError:
            print("1 GiB refused")
        """
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        f"{lzh8.E_CORRUPT} announced size 4294967295 exceeds 0 for a stream of 8 bytes",
        f"{lzh8.E_CORRUPT} announced size 4294967295 exceeds 1019360 for a stream of 1008 bytes",
        "1 GiB refused",
    ]


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs /proc to measure the address space")
def test_memory_exhausted_in_the_library_is_an_error():
    # 96 MiB that does not compress: with its output buffer (about 120 MiB)
    # it fits the limit, with the 108 MiB of tokens the parse needs beside
    # them it does not.
    done = _address_space_limited(
        """
        import random
        data = random.Random(1).randbytes(96 << 20)
        try:
            lzh8.compress(data, threads=1)
        except lzh8.Error as e:
            print(e.code, e.message)
        """
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split(" ", 1)[0] == str(lzh8.E_NO_MEMORY), done.stdout
    assert "Cannot allocate memory" in done.stdout


@pytest.mark.skipif(sys.maxsize < 1 << 32, reason="needs a 64-bit address space")
def test_inputs_of_2_gib_are_refused_before_they_are_read():
    # An anonymous mapping: no page of it is touched.
    data = mmap.mmap(-1, 1 << 31)
    try:
        with pytest.raises(lzh8.Error) as caught:
            lzh8.compress(data)
        assert caught.value.code == lzh8.E_TOO_LARGE
        assert caught.value.message.endswith(": input too large")
    finally:
        data.close()


def test_a_header_alone_gives_its_size_and_its_failures():
    assert lzh8.decoded_size(b"\x40\x0c\0\0") == 12
    assert lzh8.decoded_size(b"\x40\0\0\0\0\0\0\x01") == 1 << 24
    for stream, code in ((b"\x40\x01", lzh8.E_TRUNCATED), (b"\x40\0\0\0\x01", lzh8.E_TRUNCATED), (b"\x39\0\0\0", lzh8.E_NOT_LZH8)):
        with pytest.raises(lzh8.Error) as caught:
            lzh8.decoded_size(stream)
        assert caught.value.code == code


# What Python refuses before the library is called.
BAD_CALLS = [
    ("text for compress", lambda: lzh8.compress("text"), TypeError),
    ("text for decompress", lambda: lzh8.decompress("text"), TypeError),
    ("None for decompress_prefix", lambda: lzh8.decompress_prefix(None), TypeError),
    ("an int for decoded_size", lambda: lzh8.decoded_size(12), TypeError),
    ("negative threads", lambda: lzh8.compress(b"x", threads=-1), ValueError),
    ("hugely negative threads", lambda: lzh8.compress(b"x", threads=-(10**30)), ValueError),
    ("threads as a float", lambda: lzh8.compress(b"x", threads=1.5), TypeError),
    ("threads as text", lambda: lzh8.compress(b"x", threads="2"), TypeError),
    ("nonstrict by position", lambda: lzh8.compress(b"x", True), TypeError),
    ("an unknown keyword", lambda: lzh8.compress(b"x", level=9), TypeError),
    ("no data", lambda: lzh8.compress(), TypeError),
    ("data by keyword", lambda: lzh8.compress(data=b"x"), TypeError),
    ("two streams", lambda: lzh8.decompress(b"x", b"y"), TypeError),
    ("a strided view", lambda: lzh8.compress(memoryview(b"abcdef")[::2]), BufferError),
]


@pytest.mark.parametrize("call, exception", [c[1:] for c in BAD_CALLS], ids=[c[0] for c in BAD_CALLS])
def test_wrong_arguments_raise_what_python_raises(call, exception):
    with pytest.raises(exception):
        call()


def test_thread_counts_beyond_int_are_at_most_that_many():
    data = text(250_000, 7)
    assert lzh8.compress(data, threads=10**30) == lzh8.compress(data, threads=1)
    assert lzh8.compress(data, threads=True) == lzh8.compress(data)


def test_the_error_type():
    error = lzh8.Error("raised by Python code")
    assert (error.code, error.message, str(error)) == (None, None, "raised by Python code")
    with pytest.raises(lzh8.Error) as caught:
        lzh8.decompress(b"\x41\0\0\0")

    copy = pickle.loads(pickle.dumps(caught.value))
    assert (copy.code, copy.message, str(copy)) == (caught.value.code, caught.value.message, str(caught.value))
