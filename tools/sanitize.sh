#!/usr/bin/env bash
# Builds the unit tests and the LV2 plug-in with its lilv host test with a
# sanitizer over the whole process (our code and the framework) and runs them;
# any sanitizer report fails the run.
#   tools/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan
#   tools/sanitize.sh thread    ThreadSanitizer, in build-tsan
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-}"
case "$kind" in
    address) dir=build-asan ;;
    thread)  dir=build-tsan ;;
    *) echo "usage: $0 address|thread" >&2; exit 2 ;;
esac

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1  # share objects between clones
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZER="$kind" \
      -DOSTREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" --target ostrel_tests ostrel_lv2_host_tests -j2

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"

run=(ctest --test-dir "$dir" -L 'unit|lv2host' -j2 --timeout 900 --output-on-failure)

# Editor tests need a display; CI has none.
if [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a "${run[@]}")
fi

echo "sanitize: running the unit tests under the $kind sanitizer"
"${run[@]}"
