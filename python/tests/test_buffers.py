"""Every kind of bytes-like object, read in place."""

import array
import mmap
import tracemalloc

import lzh8
import pytest

from conftest import random_bytes, text

DATA = text(50_000, 8) + random_bytes(5_000, 9)
STREAM = lzh8.compress(DATA)


def _mapped(data):
    mapping = mmap.mmap(-1, len(data))
    mapping.write(data)
    return mapping


# Each kind holding the same bytes.
KINDS = {
    "bytes": bytes,
    "bytearray": bytearray,
    "memoryview": memoryview,
    "memoryview of a slice": lambda b: memoryview(b"xyz" + b + b"xyz")[3:-3],
    "read-only memoryview": lambda b: memoryview(bytearray(b)).toreadonly(),
    "array of bytes": lambda b: array.array("B", b),
    "mmap": _mapped,
}


@pytest.mark.parametrize("make", list(KINDS.values()), ids=list(KINDS))
def test_any_buffer_in_every_function(make):
    assert lzh8.compress(make(DATA)) == STREAM
    assert lzh8.compress(make(DATA), nonstrict=True) == lzh8.compress(DATA, nonstrict=True)
    assert lzh8.decompress(make(STREAM)) == DATA
    assert lzh8.decompress_prefix(make(STREAM)) == (DATA, len(STREAM))
    assert lzh8.decoded_size(make(STREAM)) == len(DATA)


def test_items_wider_than_a_byte_are_their_bytes():
    words = array.array("I", range(20_000))
    assert lzh8.decompress(lzh8.compress(words)) == words.tobytes()


def test_numpy_arrays():
    numpy = pytest.importorskip("numpy")
    values = numpy.arange(30_000, dtype=numpy.uint32)
    stream = lzh8.compress(values)
    assert stream == lzh8.compress(values.tobytes())
    assert numpy.frombuffer(lzh8.decompress(stream), dtype=numpy.uint32).tolist() == values.tolist()
    as_bytes = numpy.frombuffer(STREAM, dtype=numpy.uint8)
    assert lzh8.decompress(as_bytes) == DATA
    # A strided array has no contiguous buffer to read.
    with pytest.raises((BufferError, ValueError)):
        lzh8.compress(values[::2])


def test_a_bytearray_cannot_change_size_while_it_is_read():
    # Exported for the call: what the library reads cannot go away. After
    # the call the buffer is released again.
    data = bytearray(DATA)
    assert lzh8.compress(data) == STREAM
    data.extend(b"more")
    assert lzh8.decompress(lzh8.compress(data)) == DATA + b"more"


@pytest.mark.parametrize("function", ["compress", "decompress"])
def test_the_input_is_not_copied(function):
    # 8 MiB that do not compress, in a mapping, which Python's allocators
    # do not trace: the traced peak is the result (for compress, an object
    # of the stream's bound, 1.21 times the input, which then shrinks), and
    # a copy of the input through them would add as much again.
    size = 8 << 20
    data = _mapped(random_bytes(size, 10)) if function == "compress" else _mapped(lzh8.compress(random_bytes(size, 10)))
    tracemalloc.start()
    try:
        result = getattr(lzh8, function)(data)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert len(result) > size // 2
    assert peak < size * 3 // 2, peak
