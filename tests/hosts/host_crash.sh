# Sourced by the host tests: runs a host so that, should it die of a signal,
# the test prints where (every thread's backtrace) instead of just failing.
#
#   run_host DIR LOG COMMAND...   runs COMMAND in DIR, its output into LOG (line
#                                 by line, so the log ends where the host was);
#                                 returns its exit status
#
# The kernel writes a core into the working folder where core_pattern is a
# plain name (as on these machines); elsewhere (a pipe to a crash collector)
# the host runs under gdb, which costs start-up time but still catches it.

run_host() {
    local dir=$1 log=$2
    shift 2
    local pattern
    pattern="$(cat /proc/sys/kernel/core_pattern 2>/dev/null || echo '|')"

    if [ "${pattern:0:1}" = "|" ] || [ "${pattern:0:1}" = "/" ]; then
        (cd "$dir" && gdb -q -batch -return-child-result -ex run -ex 'thread apply all bt' --args "$@") > "$log" 2>&1
        return
    fi

    local status=0
    (cd "$dir" && ulimit -c unlimited && exec stdbuf -oL -eL "$@") > "$log" 2>&1 || status=$?

    local core
    for core in "$dir"/core*; do
        [ -f "$core" ] || continue
        print_backtrace "$core"
        rm -f "$core"
    done
    return "$status"
}

# print_backtrace CORE: the backtrace of every thread of the program that left CORE.
print_backtrace() {
    local core=$1 program
    program="$(file -b "$core" | sed -n "s/.*execfn: '\([^']*\)'.*/\1/p")"
    echo "---- the host died; backtrace from $(basename "$core") of ${program:-an unknown program}"
    gdb -q -batch -ex 'thread apply all bt' ${program:+"$program"} "$core" 2>&1 | grep -v '^\[New LWP' | head -n 400
}
