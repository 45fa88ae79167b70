"""Python threads calling the module at once, each while the others work
without the interpreter lock: every result is what one call at a time
gives, failures included."""

import threading

import lzh8

from conftest import SAMPLES, random_bytes, text

INPUTS = list(SAMPLES.values()) + [text(300_000, 11), random_bytes(200_000, 12)]


def test_eight_python_threads_at_once():
    expected = [(lzh8.compress(data), lzh8.compress(data, nonstrict=True)) for data in INPUTS]
    start = threading.Barrier(8)
    wrong = []

    def work(index):
        start.wait()
        for round_ in range(3):
            for data, (strict, nonstrict) in zip(INPUTS, expected):
                threads = (index + round_) % 4
                if lzh8.compress(data, threads=threads) != strict:
                    wrong.append((index, "strict", len(data)))
                if lzh8.compress(memoryview(data), nonstrict=True, threads=threads) != nonstrict:
                    wrong.append((index, "nonstrict", len(data)))
                if lzh8.decompress(strict) != data or lzh8.decompress_prefix(nonstrict) != (data, len(nonstrict)):
                    wrong.append((index, "decoded", len(data)))

    workers = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert wrong == []


def test_errors_from_several_threads_stay_their_own():
    streams = [b"\x41\0\0\0", lzh8.compress(text(20_000, 13))[:100], b"\x40\0\0\0\xff\xff\xff\xff"]
    codes = [lzh8.E_NOT_LZH8, lzh8.E_TRUNCATED, lzh8.E_CORRUPT]
    seen = [[] for _ in range(8)]
    start = threading.Barrier(8)

    def work(index):
        start.wait()
        for _ in range(50):
            stream = streams[index % 3]
            try:
                lzh8.decompress(stream)
            except lzh8.Error as e:
                seen[index].append(e.code)

    workers = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for index in range(8):
        assert seen[index] == [codes[index % 3]] * 50
