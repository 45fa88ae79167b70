#!/bin/sh
# Installs the Python module as a user would, with pip from the source tree
# and no package index, into new virtual environments that see the system's
# setuptools: once as plain "pip install ./python" (Debian's pip builds a
# project without pyproject.toml with the setuptools it has), once with
# --no-build-isolation. Then runs the test suite against the installed
# module.
#
#   pip_install_test.sh PYTHON SOURCE_DIR
#
# pip builds in the folder it is given, so it works on a copy of what
# setup.py reads (python/, include/, src/lib/). Exit status 0 on success,
# 77 when venv, pip or setuptools is missing (skipped), 1 on a failed check.
set -eu

. "$(dirname "$0")/../tests/support/check_script.sh"
expect_arguments 2 "PYTHON SOURCE_DIR" $#
python=$1
source=$2

"$python" -c "import ensurepip, venv" >/dev/null 2>&1 || skip "$python has no venv (Debian: python3-venv)"
"$python" -c "import setuptools" >/dev/null 2>&1 || skip "$python has no setuptools (Debian: python3-setuptools)"

make_work lzh8-pip
tree=$work/tree
mkdir -p "$tree/src"
cp -R "$source/python" "$source/include" "$tree/"
cp -R "$source/src/lib" "$tree/src/"
rm -rf "$tree/python/build" "$tree"/python/*.egg-info

install_into() {
    venv=$1
    shift
    "$python" -m venv --system-site-packages "$venv" >"$work/venv.log" 2>&1 ||
        { cat "$work/venv.log" >&2; fail "python3 -m venv failed"; }
    "$venv/bin/python" -m pip --version >/dev/null 2>&1 || skip "the virtual environment has no pip (Debian: python3-pip)"
    if ! (cd "$work" && "$venv/bin/python" -m pip install --no-index "$@" "$tree/python") >"$work/pip.log" 2>&1; then
        cat "$work/pip.log" >&2
        fail "pip install $* ./python failed"
    fi
    where=$(cd "$work" && "$venv/bin/python" -c "import lzh8; print(lzh8.__file__)") || fail "the installed module does not import"
    case $where in
    "$venv"/*) echo "pip install $* ./python: $where" ;;
    *) fail "lzh8 came from $where, not from the virtual environment" ;;
    esac
}

install_into "$work/plain"
install_into "$work/no-isolation" --no-build-isolation

# The suite, against the installed module.
"$work/plain/bin/python" -c "import pytest" >/dev/null 2>&1 || skip "no pytest (Debian: python3-pytest)"
(cd "$work" && "$work/plain/bin/python" -B -m pytest -p no:cacheprovider -q -rs "$tree/python/tests") ||
    fail "the tests fail against the module pip installed"
echo "pip install: all checks passed"
