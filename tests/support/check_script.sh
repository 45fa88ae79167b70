# The shell tests' common part, sourced by each: the exit statuses CTest
# reads (0 passed, 1 failed, 77 skipped), the argument count and a scratch
# folder removed at exit.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

skip() {
    echo "SKIP: $*"
    exit 77
}

# expect_arguments COUNT USAGE GIVEN: exits with status 2 and the usage line
# unless GIVEN (the script's $#) is COUNT.
expect_arguments() {
    if [ "$3" -ne "$1" ]; then
        echo "usage: $0 $2" >&2
        exit 2
    fi
}

# make_work NAME: a new folder in $TMPDIR (or /tmp) as $work, removed when
# the script ends.
make_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT HUP INT TERM
}
