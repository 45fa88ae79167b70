"""The incremental objects and the file objects: LZH8Decompressor over the
library's streaming decoder, LZH8Compressor, LZH8File and lzh8.open, and
python -m lzh8, against the one-shot functions and the programs."""

import io
import os
import random
import subprocess
import sys
import threading

import pytest

import lzh8

from conftest import SAMPLES, random_bytes, run_program, text


def decompress_in_pieces(stream, seed, max_lengths=(1, 7, 100, 4096, 70_000, -1)):
    """Feeds random pieces and asks random lengths; returns (decoded, decompressor)."""
    r = random.Random(seed)
    d = lzh8.LZH8Decompressor()
    out = []
    at = 0
    while not d.eof:
        if d.needs_input:
            if at == len(stream):
                out.append(d.flush())
                break
            piece = stream[at : at + r.choice((0, 1, 3, 50, 1000, 65_536, 300_000))]
            at += len(piece)
        else:
            piece = b""
        got = d.decompress(piece, r.choice(max_lengths))
        out.append(got)
    return b"".join(out), d, at


@pytest.mark.parametrize("nonstrict", [False, True])
def test_the_decompressor_gives_the_same_bytes_at_any_piece_and_length(sample, nonstrict):
    stream = lzh8.compress(sample, nonstrict=nonstrict)
    for seed in range(4):
        decoded, d, _ = decompress_in_pieces(stream, seed)
        assert decoded == sample
        assert d.eof and d.unused_data == b"" and not d.needs_input


def test_max_length_is_kept_and_needs_input_tells_when_output_waits():
    data = text(300_000, 3)
    d = lzh8.LZH8Decompressor()
    first = d.decompress(lzh8.compress(data), 1000)
    assert first == data[:1000]
    assert not d.needs_input and not d.eof
    rest = d.decompress(b"")
    assert first + rest == data and d.eof
    with pytest.raises(EOFError):
        d.decompress(b"more")


def test_concatenated_streams_through_unused_data():
    parts = [text(50_000, 1), b"", random_bytes(3000, 2), b"z" * 100_000]
    streams = [lzh8.compress(p, nonstrict=i % 2 == 1) for i, p in enumerate(parts)]
    rest = b"".join(streams) + b"tail"
    for part in parts:
        d = lzh8.LZH8Decompressor()
        assert d.decompress(rest) == part
        assert d.eof
        rest = d.unused_data
    assert rest == b"tail"
    # Fed a byte at a time, the first stream still ends where it ends.
    d = lzh8.LZH8Decompressor()
    joined = streams[0] + streams[1]
    out = b"".join(d.decompress(joined[i : i + 1]) for i in range(len(streams[0])))
    assert out == parts[0] and d.eof
    assert d.unused_data == b""


def test_a_stream_cut_at_every_byte_fails_as_decompress_does():
    data = text(2000, 4)
    stream = lzh8.compress(data, nonstrict=True)
    for n in range(len(stream) + 1):
        cut = stream[:n]
        try:
            expected = lzh8.decompress(cut)
        except lzh8.Error as e:
            expected = None
            # A cut stream is short, or announces more than its bytes can
            # hold (refused before decoding).
            assert e.code in (lzh8.E_TRUNCATED, lzh8.E_CORRUPT), e
        d = lzh8.LZH8Decompressor()
        got = d.decompress(cut)
        assert not d.eof or expected is not None
        if expected is not None:
            assert got + d.flush() == expected == data
            assert d.eof
            continue
        # Before the end of the input, only waiting; at its end, truncated.
        assert len(got) < len(data) and data.startswith(got)
        with pytest.raises(lzh8.Error) as caught:
            d.flush()
        assert caught.value.code == lzh8.E_TRUNCATED


def test_a_decompressor_failure_stays():
    d = lzh8.LZH8Decompressor()
    with pytest.raises(lzh8.Error) as first:
        d.decompress(b"\x41\0\0\0\0\0")
    assert first.value.code == lzh8.E_NOT_LZH8
    with pytest.raises(lzh8.Error) as again:
        d.decompress(lzh8.compress(b"good"))
    assert (again.value.code, again.value.message) == (first.value.code, first.value.message)


def test_the_compressor_keeps_the_pieces_and_gives_the_stream_at_flush():
    data = text(200_000, 5)
    for nonstrict in (False, True):
        c = lzh8.LZH8Compressor(nonstrict=nonstrict)
        assert c.compress(data[:1]) == b""
        assert c.compress(memoryview(data)[1:150_000]) == b""
        assert c.compress(bytearray(data[150_000:])) == b""
        assert c.flush() == lzh8.compress(data, nonstrict=nonstrict)
        with pytest.raises(ValueError):
            c.compress(b"x")
        with pytest.raises(ValueError):
            c.flush()
    with pytest.raises(ValueError):
        lzh8.LZH8Compressor(threads=-1)


@pytest.mark.parametrize("nonstrict", [False, True])
def test_files_written_and_read_in_random_sizes(tmp_path, nonstrict):
    data = text(400_000, 6) + random_bytes(70_000, 7)
    path = tmp_path / "f.lzh8"
    with lzh8.open(path, "wb", nonstrict=nonstrict) as f:
        for i in range(0, len(data), 12_345):
            assert f.write(data[i : i + 12_345]) == len(data[i : i + 12_345])
        assert f.tell() == len(data)
    assert path.read_bytes() == lzh8.compress(data, nonstrict=nonstrict)
    r = random.Random(8)
    with lzh8.open(path) as f:
        assert f.readable() and not f.writable() and not f.seekable()
        pieces = []
        while True:
            size = r.choice((0, 1, 10, 1000, 65_536, 200_000))
            piece = f.read(size) if size else f.read1()
            if not piece and size != 0:
                break
            pieces.append(piece)
        assert b"".join(pieces) == data
        assert f.tell() == len(data)
    with lzh8.LZH8File(str(path)) as f:
        buffer = bytearray(100_000)
        n = f.readinto(buffer)
        assert buffer[:n] == data[:n] and n > 0
        assert f.read() == data[n:]


def test_files_read_concatenations_and_ignore_trailing_padding(tmp_path):
    a, b = text(90_000, 9), b"second stream"
    path = tmp_path / "two.lzh8"
    path.write_bytes(lzh8.compress(a) + lzh8.compress(b, nonstrict=True) + b"\0" * 16)
    with lzh8.open(path) as f:
        assert f.read() == a + b
    # A file object, not closed by the LZH8File.
    raw = io.BytesIO(path.read_bytes())
    with lzh8.LZH8File(raw) as f:
        assert f.read(5) == a[:5]
    assert not raw.closed
    # A cut stream is an error, not a short read.
    path.write_bytes(lzh8.compress(a)[:-100])
    with lzh8.open(path) as f, pytest.raises(lzh8.Error) as caught:
        f.read()
    assert caught.value.code == lzh8.E_TRUNCATED


def test_text_mode_and_bad_modes(tmp_path):
    path = tmp_path / "t.lzh8"
    with lzh8.open(path, "wt", encoding="utf-8") as f:
        f.write("line one\nline two ünïcode\n")
    with lzh8.open(path, "rt", encoding="utf-8") as f:
        assert f.readlines() == ["line one\n", "line two ünïcode\n"]
    for mode in ("rw", "rbt", "", "r+"):
        with pytest.raises(ValueError):
            lzh8.open(path, mode)
    with pytest.raises(ValueError):
        lzh8.open(path, "rb", encoding="utf-8")
    with pytest.raises(TypeError):
        lzh8.LZH8File(3.5)


def test_reading_a_large_stream_takes_bounded_memory(tmp_path):
    # 200 streams of 1 MiB each: 200 MiB decoded from a file of 200 KiB,
    # read through LZH8File in a new interpreter whose peak resident size
    # (VmHWM: ru_maxrss would count the forking test process) is measured.
    if not os.path.exists("/proc/self/status"):
        pytest.skip("no /proc/self/status to read the peak resident size from")
    one = lzh8.compress(b"\0" * (1 << 20))
    path = tmp_path / "big.lzh8"
    path.write_bytes(one * 200)
    script = (
        "import lzh8, re, sys\n"
        "def peak():\n"
        "    return int(re.search(r'VmHWM:\\s*(\\d+)', open('/proc/self/status').read()).group(1))\n"
        "before = peak()\n"
        "total = 0\n"
        "with lzh8.open(sys.argv[1]) as f:\n"
        "    while True:\n"
        "        piece = f.read(1 << 16)\n"
        "        if not piece: break\n"
        "        total += len(piece)\n"
        "print(total, before, peak())\n"
    )
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, check=True, text=True)
    total, before_kib, peak_kib = map(int, done.stdout.split())
    assert total == 200 << 20
    # The decoder's 270 KiB and a few pieces of 64 KiB, whatever the size.
    assert peak_kib - before_kib < 4 * 1024, f"peak {peak_kib} KiB, {before_kib} KiB before reading"


def test_nonstrict_takes_any_truth_value():
    data = b"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" + text(5000, 10)
    strict, nonstrict = lzh8.compress(data), lzh8.compress(data, nonstrict=True)
    assert strict != nonstrict
    for value in (2, "yes", [0], 0.5, object()):
        assert lzh8.compress(data, nonstrict=value) == nonstrict, value
    for value in (0, "", [], None, 0.0):
        assert lzh8.compress(data, nonstrict=value) == strict, value
    assert lzh8.LZH8Compressor(nonstrict="yes").flush() == lzh8.compress(b"", nonstrict=True)


def test_a_long_call_releases_the_interpreter_lock():
    # While lzh8.compress holds the buffer of a bytearray, the bytearray
    # cannot be resized. Another thread that sees that refusal ran while
    # the call was under way: it could not have if the call kept the lock.
    data = bytearray(text(16 << 20, 11))
    seen = False
    for _attempt in range(20):
        started = threading.Event()

        def work():
            started.set()
            lzh8.compress(data, threads=1)

        worker = threading.Thread(target=work)
        worker.start()
        started.wait()
        while worker.is_alive() and not seen:
            try:
                data.append(0)
                data.pop()
            except BufferError:
                seen = True
        worker.join()
        if seen:
            break
    assert seen, "no other thread ran while lzh8.compress worked"


def run_main(args, stdin=b""):
    return subprocess.run([sys.executable, "-m", "lzh8", *args], input=stdin, capture_output=True, check=False)


def test_python_m_lzh8_as_the_programs(tmp_path):
    data = SAMPLES["text, 400 KB"]
    source = tmp_path / "in"
    source.write_bytes(data)
    done = run_main([str(source), str(tmp_path / "packed")])
    assert done.returncode == 0, done.stderr
    packed = (tmp_path / "packed").read_bytes()
    assert packed == lzh8.compress(data)
    if os.environ.get("LZH8_VORPACK"):
        assert run_program("LZH8_VORPACK", data, tmp_path)[1] == packed
    done = run_main(["-d", str(tmp_path / "packed"), "-"])
    assert (done.returncode, done.stdout) == (0, data)
    done = run_main(["-", "-"], stdin=data)
    assert (done.returncode, done.stdout) == (0, packed)
    # Usage on standard output, status 1.
    for args in ([], ["one"], ["-d", "one"], ["a", "b", "c"]):
        done = run_main(args)
        assert done.returncode == 1 and b"Usage: python -m lzh8 [-d] infile outfile" in done.stdout
    # A failed decode: the library's report line, status 1, an empty output.
    damaged = tmp_path / "damaged"
    damaged.write_bytes(packed[: len(packed) // 2])
    done = run_main(["-d", str(damaged), str(tmp_path / "out")])
    with pytest.raises(lzh8.Error) as caught:
        lzh8.decompress(packed[: len(packed) // 2])
    assert (done.returncode, done.stderr.decode()) == (1, caught.value.message + "\n")
    assert (tmp_path / "out").read_bytes() == b""
    done = run_main([str(source), str(source)])
    assert done.returncode == 1 and source.read_bytes() == data
    done = run_main([str(tmp_path / "missing"), str(tmp_path / "x")])
    assert done.returncode == 1 and b"No such file" in done.stderr and not (tmp_path / "x").exists()


def test_error_names():
    assert lzh8.error_name(lzh8.E_TRUNCATED) == "LZH8_E_TRUNCATED"
    assert lzh8.error_name(lzh8.OK) == "LZH8_OK"
    assert lzh8.error_name(999) == "LZH8_E_UNKNOWN"
    assert lzh8.error_name(-(10**30)) == "LZH8_E_UNKNOWN"
