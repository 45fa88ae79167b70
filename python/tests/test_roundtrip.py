"""Round trips, the programs' bytes, concatenated streams and constants."""

import lzh8
import pytest

from conftest import SAMPLES, run_program, text

FORMS = [(False, "LZH8_VORPACK"), (True, "LZH8_VORPACK_NONSTRICT")]


@pytest.mark.parametrize("nonstrict", [False, True], ids=["strict", "nonstrict"])
def test_round_trip_in_both_forms(sample, nonstrict):
    stream = lzh8.compress(sample, nonstrict=nonstrict)
    assert isinstance(stream, bytes)
    assert stream[0] == 0x40
    assert lzh8.decoded_size(stream) == len(sample)
    assert lzh8.decompress(stream) == sample
    assert lzh8.decompress_prefix(stream) == (sample, len(stream))


@pytest.mark.parametrize("nonstrict, program", FORMS, ids=["vorpack", "vorpack_nonstrict"])
def test_the_programs_bytes_at_any_thread_count(sample, nonstrict, program, tmp_path):
    status, expected, _ = run_program(program, sample, tmp_path)
    assert status == 0
    for threads in (0, 1, 2, 5):
        assert lzh8.compress(sample, nonstrict=nonstrict, threads=threads) == expected


def test_the_forms_differ():
    data = text(200_000, 3)
    assert lzh8.compress(data) != lzh8.compress(data, nonstrict=True)
    assert lzh8.compress(data, nonstrict=False) == lzh8.compress(data)


def test_the_worked_example():
    stream = bytes.fromhex("400c0000 02000060302613118e0c0000 00c08400 1b800000")
    assert lzh8.compress(b"abcabcabcabc") == stream
    assert lzh8.decompress(stream) == b"abcabcabcabc"


def test_concatenated_streams_split_exactly():
    parts = [b"", b"A", text(6000, 4), SAMPLES["random, 60 KB"][:3000], b"", b"\0" * 9000, text(70_000, 5)]
    streams = [lzh8.compress(p, nonstrict=bool(i % 2)) for i, p in enumerate(parts)]
    joined = b"".join(streams) + b"\xde\xad\xbe"
    at = 0
    for part, stream in zip(parts, streams):
        decoded, used = lzh8.decompress_prefix(memoryview(joined)[at:])
        assert (decoded, used) == (part, len(stream))
        at += used
    assert joined[at:] == b"\xde\xad\xbe"
    # decompress itself ignores what follows the first stream.
    assert lzh8.decompress(joined) == parts[0]


def test_a_stream_cut_inside_its_last_word_is_all_of_the_input():
    stream = lzh8.compress(b"A")  # its token word is 80 00 00 00
    assert lzh8.decompress_prefix(stream[:-3]) == (b"A", len(stream) - 3)
    assert lzh8.decompress_prefix(stream + b"more") == (b"A", len(stream))


def test_constants_are_those_of_the_header():
    codes = {
        "OK": 0,
        "E_INVALID_ARGUMENT": 1,
        "E_TOO_LARGE": 2,
        "E_NO_MEMORY": 3,
        "E_OUTPUT_TOO_SMALL": 4,
        "E_NOT_LZH8": 5,
        "E_TRUNCATED": 6,
        "E_CORRUPT": 7,
        "E_UNCODABLE": 8,
        "E_IO": 9,
        "E_INTERNAL": 10,
    }
    assert {name: getattr(lzh8, name) for name in codes} == codes
    assert lzh8.__version__ == lzh8.VERSION_STRING
    assert lzh8.__version__ == f"{lzh8.VERSION_MAJOR}.{lzh8.VERSION_MINOR}.{lzh8.VERSION_PATCH}"
    assert lzh8.VERSION_NUMBER == lzh8.VERSION_MAJOR * 10000 + lzh8.VERSION_MINOR * 100 + lzh8.VERSION_PATCH
    assert issubclass(lzh8.Error, Exception)


def test_signatures():
    import inspect

    assert str(inspect.signature(lzh8.compress)) == "(data, /, *, nonstrict=False, threads=0)"
    for function in (lzh8.decompress, lzh8.decompress_prefix, lzh8.decoded_size):
        assert str(inspect.signature(function)) == "(data, /)"
