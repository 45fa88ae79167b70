import io
import os
from typing import IO, Literal, Union, overload

from _typeshed import ReadableBuffer

_PathOrFile = Union[str, bytes, os.PathLike[str], os.PathLike[bytes], IO[bytes]]

OK: int
E_INVALID_ARGUMENT: int
E_TOO_LARGE: int
E_NO_MEMORY: int
E_OUTPUT_TOO_SMALL: int
E_NOT_LZH8: int
E_TRUNCATED: int
E_CORRUPT: int
E_UNCODABLE: int
E_IO: int
E_INTERNAL: int
VERSION_MAJOR: int
VERSION_MINOR: int
VERSION_PATCH: int
VERSION_NUMBER: int
VERSION_STRING: str
__version__: str

class Error(Exception):
    code: int | None
    message: str | None

def compress(data: ReadableBuffer, /, *, nonstrict: object = False, threads: int = 0) -> bytes: ...
def decompress(data: ReadableBuffer, /) -> bytes: ...
def decompress_prefix(data: ReadableBuffer, /) -> tuple[bytes, int]: ...
def decoded_size(data: ReadableBuffer, /) -> int: ...
def error_name(code: int, /) -> str: ...

class LZH8Decompressor:
    def __init__(self) -> None: ...
    def decompress(self, data: ReadableBuffer, max_length: int = -1) -> bytes: ...
    def flush(self) -> bytes: ...
    @property
    def eof(self) -> bool: ...
    @property
    def unused_data(self) -> bytes: ...
    @property
    def needs_input(self) -> bool: ...

class LZH8Compressor:
    def __init__(self, *, nonstrict: object = False, threads: int = 0) -> None: ...
    def compress(self, data: ReadableBuffer) -> bytes: ...
    def flush(self) -> bytes: ...

class LZH8File(io.BufferedIOBase):
    def __init__(
        self,
        filename: _PathOrFile,
        mode: Literal["r", "rb", "w", "wb", "x", "xb", "a", "ab"] = "r",
        *,
        nonstrict: object = False,
        threads: int = 0,
    ) -> None: ...
    def read(self, size: int | None = -1) -> bytes: ...
    def read1(self, size: int = -1) -> bytes: ...
    def peek(self, size: int = -1) -> bytes: ...
    def write(self, data: ReadableBuffer) -> int: ...
    def tell(self) -> int: ...

@overload
def open(
    file: _PathOrFile,
    mode: Literal["r", "rb", "w", "wb", "x", "xb", "a", "ab"] = "rb",
    *,
    nonstrict: object = False,
    threads: int = 0,
    encoding: None = None,
    errors: None = None,
    newline: None = None,
) -> LZH8File: ...
@overload
def open(
    file: _PathOrFile,
    mode: Literal["rt", "wt", "xt", "at"],
    *,
    nonstrict: object = False,
    threads: int = 0,
    encoding: str | None = None,
    errors: str | None = None,
    newline: str | None = None,
) -> io.TextIOWrapper: ...
