"""python -m lzh8 [-d] INFILE OUTFILE: the programs vorpack and vorunpack.

Without -d compresses INFILE into OUTFILE in the strict form (as vorpack
does); with -d decodes it (as vorunpack does). "-" is standard input as
INFILE and standard output as OUTFILE. Wrong usage prints the usage on
standard output; a failure prints one line on standard error. The status
is 0 for a complete run and 1 otherwise. As the programs do, compressed
data is not written to a terminal, an output that names the input is
refused before it is opened, and a failed decode leaves the output empty.
"""

import os
import sys

import lzh8

USAGE = "Usage: python -m lzh8 [-d] infile outfile"


def _fail(text):
    print(text, file=sys.stderr)
    return 1


def _same_file(source, target):
    try:
        return os.path.samefile(source, target)
    except OSError:
        return False


def main(argv=None):
    args = list(sys.argv[1:] if argv is None else argv)
    decode = bool(args) and args[0] == "-d"
    if decode:
        args = args[1:]
    if len(args) != 2:
        print(f"lzh8 {lzh8.__version__}\n{USAGE}")
        return 1
    source, target = args
    if source != "-" and target != "-" and _same_file(source, target):
        return _fail("lzh8: input and output are the same file")
    if not decode and target == "-" and sys.stdout.isatty():
        return _fail("lzh8: compressed data not written to a terminal")
    try:
        if source == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(source, "rb") as f:
                data = f.read()
    except OSError as e:
        return _fail(f"lzh8: {source}: {e.strerror}")
    try:
        result = lzh8.decompress(data) if decode else lzh8.compress(data)
    except lzh8.Error as e:
        # The report line, exactly as the programs print it; a failed
        # decode leaves its output file empty, as vorunpack does.
        if decode and target != "-":
            try:
                open(target, "wb").close()
            except OSError:
                pass
        return _fail(e.message)
    try:
        if target == "-":
            sys.stdout.buffer.write(result)
            sys.stdout.buffer.flush()
        else:
            with open(target, "wb") as f:
                f.write(result)
    except OSError as e:
        return _fail(f"lzh8: {target}: {e.strerror}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
