#!/usr/bin/env bash
# Fuzzes the processor's state loading with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), in build-fuzz.
#   tools/fuzz-state.sh [inputs]   long run, 1000000 inputs unless given; the corpus grows in
#                                  build-fuzz/state-corpus and is reused by the next run
#   tools/fuzz-state.sh --ci       the short run registered with ctest (label fuzz)
# A crash or sanitizer report stops the run, fails it, and leaves the input in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-fuzz
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1  # share objects between clones
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DOSTREL_FUZZ=ON -DOSTREL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" --target ostrel_state_fuzzer ostrel_state_seeds -j2

if [ "${1:-}" = "--ci" ]; then
    exec ctest --test-dir "$dir" -L fuzz --output-on-failure
fi

inputs="${1:-1000000}"
seeds="$dir/state-seeds"
corpus="$dir/state-corpus"
log="$dir/state-fuzz.log"
"$dir/tests/fuzz/ostrel_state_seeds" "$seeds"
mkdir -p "$corpus"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/fuzz/ubsan.supp"
export ASAN_OPTIONS="abort_on_error=1"

echo "fuzz-state: $inputs inputs; progress in $log"
status=0
(cd "$dir" && exec tests/fuzz/ostrel_state_fuzzer -runs="$inputs" -timeout=10 -print_final_stats=1 \
     -dict=../tests/fuzz/state.dict state-corpus state-seeds) >"$log" 2>&1 || status=$?

grep -E "^Done [0-9]+ runs|^stat::|ERROR|SUMMARY|StateFuzzer:" "$log" || true
if [ "$status" -ne 0 ]; then
    echo "fuzz-state: FAILED (exit $status); the crashing input is in $dir, details in $log" >&2
    exit "$status"
fi

executed="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 inputs in \2 s/p' "$log")"
echo "fuzz-state: $executed executed, no crash, no sanitizer report; corpus: $(ls "$corpus" | wc -l) files"
