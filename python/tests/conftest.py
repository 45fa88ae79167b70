"""Inputs and the programs that the module's tests compare with.

The programs come from the environment that CTest sets (LZH8_VORPACK,
LZH8_VORPACK_NONSTRICT, LZH8_VORUNPACK); tests that need one are skipped
when it is not set.
"""

import os
import random
import subprocess

import pytest


def _text(n, seed):
    r = random.Random(seed)
    words = [b"window ", b"stream ", b"table ", b"symbol ", b"length ", b"the ", b"a ", b"of ", b"\n"]
    out = bytearray()
    while len(out) < n:
        out += r.choice(words)
    return bytes(out[:n])


def _random(n, seed):
    return random.Random(seed).randbytes(n)


# Inputs by name: small cases, text that the compressor parses on several
# threads, bytes that do not compress, a run.
SAMPLES = {
    "empty": b"",
    "one byte": b"A",
    "abcabcabcabc": b"abcabcabcabc",
    "text, 400 KB": _text(400_000, 1),
    "random, 60 KB": _random(60_000, 2),
    "run": b"z" * 70_000,
}


@pytest.fixture(params=sorted(SAMPLES), ids=sorted(SAMPLES))
def sample(request):
    return SAMPLES[request.param]


def text(n, seed=0):
    return _text(n, seed)


def random_bytes(n, seed=0):
    return _random(n, seed)


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (CTest sets it to the built program)")
    return path


def run_program(variable, data, tmp_path, name="in"):
    """Runs the program on `data` as a file; returns (status, output bytes, standard error)."""
    source = tmp_path / name
    target = tmp_path / (name + ".out")
    source.write_bytes(data)
    done = subprocess.run([program(variable), str(source), str(target)], capture_output=True, check=False)
    return done.returncode, target.read_bytes() if target.exists() else b"", done.stderr.decode("utf-8", "replace")
