"""Compression and decompression of the LZH8 format, with liblzh8.

The same bytes as the programs vorpack and vorpack_nonstrict write, and the
same decoder as vorunpack, as close to the standard library's lzma and bz2
modules as the format allows:

    compress(data, *, nonstrict=False, threads=0) -> bytes
    decompress(data) -> bytes
    decompress_prefix(data) -> (bytes, used)
    decoded_size(data) -> int
    LZH8Compressor, LZH8Decompressor    incremental (de)compression
    open(file, mode="rb", ...), LZH8File file objects
    Error                               a failure of the library

    python -m lzh8 [-d] INFILE OUTFILE

Data is any bytes-like object, read in place; the interpreter lock is
released while the library works.
"""

import builtins
import io
import os

from _lzh8 import (  # noqa: F401  (the extension's names, re-exported)
    E_CORRUPT,
    E_INTERNAL,
    E_INVALID_ARGUMENT,
    E_IO,
    E_NO_MEMORY,
    E_NOT_LZH8,
    E_OUTPUT_TOO_SMALL,
    E_TOO_LARGE,
    E_TRUNCATED,
    E_UNCODABLE,
    OK,
    VERSION_MAJOR,
    VERSION_MINOR,
    VERSION_NUMBER,
    VERSION_PATCH,
    VERSION_STRING,
    Error,
    LZH8Decompressor,
    __version__,
    compress,
    decoded_size,
    decompress,
    decompress_prefix,
    error_name,
)

__all__ = [
    "compress",
    "decompress",
    "decompress_prefix",
    "decoded_size",
    "error_name",
    "Error",
    "LZH8Compressor",
    "LZH8Decompressor",
    "LZH8File",
    "open",
]

# Decoded bytes asked of the decompressor at a time when reading a file.
_READ_SIZE = 1 << 16


class LZH8Compressor:
    """Compresses data given in pieces into one LZH8 stream.

    An LZH8 stream holds its code tables before its tokens, and the tables
    depend on every token: nothing of the stream exists before the last
    piece is in. compress() therefore keeps the data (in memory) and returns
    b""; flush() compresses all of it and returns the whole stream, as
    lzh8.compress would for the pieces joined. After flush() the object is
    spent.
    """

    def __init__(self, *, nonstrict=False, threads=0):
        self._nonstrict = bool(nonstrict)
        self._threads = threads
        compress(b"", nonstrict=self._nonstrict, threads=threads)  # the arguments' checks, now
        self._pieces = []
        self._flushed = False

    def compress(self, data):
        """Keeps a copy of data (any bytes-like object); returns b""."""
        if self._flushed:
            raise ValueError("Compressor has been flushed")
        self._pieces.append(bytes(data))
        return b""

    def flush(self):
        """The stream of everything given, as bytes."""
        if self._flushed:
            raise ValueError("Repeated call to flush()")
        self._flushed = True
        data = b"".join(self._pieces)
        self._pieces = []
        return compress(data, nonstrict=self._nonstrict, threads=self._threads)


_MODE_READ = 1
_MODE_WRITE = 2


class LZH8File(io.BufferedIOBase):
    """A file object over an LZH8 file, as lzma.LZMAFile is over an xz file.

    Reading (mode "r" or "rb") decodes the streams of the file one after
    another (a concatenation reads as the concatenation of what they decode
    to; bytes after the last stream that do not begin one are ignored), in
    memory bounded by the format whatever the file's size. Writing
    (mode "w", "x" or "a", with or without "b") keeps what is written and
    compresses it as one stream when the file is closed: an LZH8 stream
    cannot begin before its whole input is known (see LZH8Compressor).

    `filename` is a path (str, bytes or os.PathLike) or a file object, which
    is read or written and not closed.
    """

    def __init__(self, filename, mode="r", *, nonstrict=False, threads=0):
        self._file = None
        self._close_file = False
        self._mode = None
        self._position = 0  # decoded bytes read, or bytes written
        if mode in ("r", "rb"):
            self._mode = _MODE_READ
            mode_code = "rb"
        elif mode in ("w", "wb", "x", "xb", "a", "ab"):
            self._mode = _MODE_WRITE
            mode_code = mode[0] + "b"
            self._compressor = LZH8Compressor(nonstrict=nonstrict, threads=threads)
        else:
            raise ValueError(f"Invalid mode: {mode!r}")
        if isinstance(filename, (str, bytes, os.PathLike)):
            self._file = builtins.open(filename, mode_code)
            self._close_file = True
        elif hasattr(filename, "read") or hasattr(filename, "write"):
            self._file = filename
        else:
            raise TypeError("filename must be a str, bytes, file or PathLike object")
        if self._mode == _MODE_READ:
            self._decompressor = LZH8Decompressor()
            self._buffer = b""  # decoded, not yet read
            self._offset = 0
            self._end = False  # the file's last stream is decoded

    # -- io.BufferedIOBase -------------------------------------------------

    @property
    def closed(self):
        return self._mode is None

    def close(self):
        """Writes the stream (in write mode) and closes the file."""
        if self._mode is None:
            return
        try:
            if self._mode == _MODE_WRITE:
                self._file.write(self._compressor.flush())
        finally:
            try:
                if self._close_file:
                    self._file.close()
            finally:
                self._file = None
                self._mode = None
                self._decompressor = None
                self._buffer = b""

    def fileno(self):
        self._check_open()
        return self._file.fileno()

    def seekable(self):
        return False

    def readable(self):
        self._check_open()
        return self._mode == _MODE_READ

    def writable(self):
        self._check_open()
        return self._mode == _MODE_WRITE

    def read(self, size=-1):
        """Up to size decoded bytes (all that are left when size is negative)."""
        self._check_mode(_MODE_READ)
        if size is None or size < 0:
            pieces = [self._take(len(self._buffer) - self._offset)]
            while self._fill():
                pieces.append(self._take(len(self._buffer)))
            return b"".join(pieces)
        if size == 0 or not self._fill():
            return b""
        return self._take(size)

    def read1(self, size=-1):
        """Decoded bytes with at most one read of the file."""
        self._check_mode(_MODE_READ)
        if size == 0 or not self._fill():
            return b""
        if size < 0:
            size = len(self._buffer) - self._offset
        return self._take(size)

    def readinto(self, b):
        with memoryview(b) as view, view.cast("B") as bytes_view:
            data = self.read(len(bytes_view))
            bytes_view[: len(data)] = data
        return len(data)

    def peek(self, size=-1):
        self._check_mode(_MODE_READ)
        if not self._fill():
            return b""
        return self._buffer[self._offset :]

    def tell(self):
        """The position in the decoded bytes (read) or in the bytes written."""
        self._check_open()
        return self._position

    def write(self, data):
        """Keeps data for the stream written at close; returns its length."""
        self._check_mode(_MODE_WRITE)
        with memoryview(data) as view:
            length = view.nbytes
            self._compressor.compress(view)
        self._position += length
        return length

    # -- the decoding ------------------------------------------------------

    def _check_open(self):
        if self._mode is None:
            raise ValueError("I/O operation on closed file")

    def _check_mode(self, mode):
        self._check_open()
        if self._mode != mode:
            raise io.UnsupportedOperation("File not open for " + ("reading" if mode == _MODE_READ else "writing"))

    def _take(self, size):
        piece = self._buffer[self._offset : self._offset + size]
        self._offset += len(piece)
        self._position += len(piece)
        return piece

    def _fill(self):
        """Decoded bytes waiting in the buffer; False at the end of the file."""
        while self._offset >= len(self._buffer):
            if self._end:
                return False
            d = self._decompressor
            if d.eof:
                rest = d.unused_data
                if not rest:
                    rest = self._file.read(_READ_SIZE)
                    if not rest:
                        self._end = True
                        return False
                self._decompressor = d = LZH8Decompressor()
                try:
                    self._buffer = d.decompress(rest, _READ_SIZE)
                except Error:
                    # Bytes after the last stream that begin no stream (zero
                    # padding, say) end the file, as in lzma.LZMAFile.
                    self._end = True
                    return False
            elif d.needs_input:
                raw = self._file.read(_READ_SIZE)
                self._buffer = d.decompress(raw, _READ_SIZE) if raw else d.flush()
            else:
                self._buffer = d.decompress(b"", _READ_SIZE)
            self._offset = 0
        return True


def open(file, mode="rb", *, nonstrict=False, threads=0, encoding=None, errors=None, newline=None):
    """Opens an LZH8 file in binary or text mode, as lzma.open does.

    mode: "r", "rb", "w", "wb", "x", "xb", "a", "ab" (binary: an LZH8File),
    or "rt", "wt", "xt", "at" (text: an io.TextIOWrapper over it, with
    encoding, errors and newline). A stream written is in the strict form,
    or with nonstrict=True in the nonstrict one; threads as for compress.
    """
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"Invalid mode: {mode!r}")
    else:
        if encoding is not None:
            raise ValueError("Argument 'encoding' not supported in binary mode")
        if errors is not None:
            raise ValueError("Argument 'errors' not supported in binary mode")
        if newline is not None:
            raise ValueError("Argument 'newline' not supported in binary mode")
    binary = LZH8File(file, mode.replace("t", ""), nonstrict=nonstrict, threads=threads)
    if "t" in mode:
        return io.TextIOWrapper(binary, encoding, errors, newline)
    return binary
