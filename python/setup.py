"""Builds the Python module lzh8 from this source tree, with no network.

    pip install ./python                         (Debian 12's pip, a venv of it)
    pip install --no-build-isolation ./python    (any pip, setuptools installed)

The package lzh8 (lzh8/: the file objects, the command line, type stubs) sits
on the extension _lzh8 (lzh8module.c), compiled together with liblzh8's own C++
sources from ../src/lib, as src/lib/sources.txt lists them for both builds:
the sources of the two compressor forms twice, the second time with
NONSTRICT, each copy into its own folder. There is deliberately no pyproject.toml: with
one, pip would first fetch setuptools into an isolated environment, which a
machine without a package index cannot do. Needs a C and a C++20 compiler
(GCC or clang), the Python headers (Debian: python3-dev) and setuptools
(python3-setuptools).
"""

import concurrent.futures
import os
import re

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LIBRARY = os.path.join(ROOT, "src", "lib")


def version():
    """MAJOR.MINOR.PATCH from the C API's header, the version's one source."""
    with open(os.path.join(ROOT, "include", "lzh8.h"), encoding="utf-8") as header:
        text = header.read()
    return ".".join(re.search(r"#define LZH8_VERSION_%s (\d+)" % part, text).group(1) for part in ("MAJOR", "MINOR", "PATCH"))


def library_sources():
    """(sources built once, sources built once per form), as paths from src/lib.

    From src/lib/sources.txt, the list the CMake build reads too: every
    group but the other system's side once, "per-form" once per form."""
    groups = {}
    group = None
    with open(os.path.join(LIBRARY, "sources.txt"), encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                group = groups.setdefault(line[1:-1], [])
            elif group is not None:
                group.append(line)
    other_side = "posix" if os.name == "nt" else "windows"
    once = [s for name, sources in groups.items() if name not in ("per-form", other_side) for s in sources]
    return once, groups["per-form"]


def cpus():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


class build_with_library(build_ext):
    """Compiles the library's sources beside the module and links them in."""

    def build_extension(self, ext):
        once, per_form = library_sources()
        include = [os.path.join(ROOT, "src"), os.path.join(ROOT, "include")]
        # The flags of the CMake release build that matter to the code, and
        # the library's symbols hidden inside the module.
        flags = ["-std=c++20", "-O3", "-pthread", "-fvisibility=hidden", "-fvisibility-inlines-hidden"]
        macros = [("NDEBUG", None), ("_FILE_OFFSET_BITS", "64")]
        jobs = [("strict", name, macros) for name in once + per_form]
        jobs += [("nonstrict", name, macros + [("NONSTRICT", None)]) for name in per_form]

        def compile_one(job):
            form, name, job_macros = job
            return self.compiler.compile(
                [os.path.join(LIBRARY, name)],
                output_dir=os.path.join(self.build_temp, "lzh8", form),
                macros=job_macros,
                include_dirs=include,
                extra_postargs=flags,
                depends=[os.path.join(ROOT, "include", "lzh8.h")],
            )

        with concurrent.futures.ThreadPoolExecutor(max_workers=cpus()) as pool:
            objects = [o for built in pool.map(compile_one, jobs) for o in built]
        ext.extra_objects = objects
        super().build_extension(ext)


setup(
    name="vorpack-lzh8",
    version=version(),
    description="Compression and decompression of the LZH8 format (liblzh8 of vorpack)",
    long_description=__doc__,
    license="MIT",
    python_requires=">=3.8",
    packages=["lzh8"],
    package_data={"lzh8": ["__init__.pyi", "py.typed"]},
    ext_modules=[
        Extension(
            "_lzh8",
            sources=[os.path.join(HERE, "lzh8module.c")],
            include_dirs=[os.path.join(ROOT, "include")],
            extra_compile_args=["-std=c11"],
            extra_link_args=["-pthread"],
            language="c++",
        )
    ],
    cmdclass={"build_ext": build_with_library},
    zip_safe=False,
)
