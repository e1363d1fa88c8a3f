#!/usr/bin/env bash
# Fuzzes the processor's state loading with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), in build-fuzz.
#   tools/fuzz-state.sh [inputs]   long run, 1000000 inputs unless given, shared among one process
#                                  per core; the corpus grows in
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
jobs="$(nproc)" # one fuzzing process per core, sharing the corpus
seeds="$dir/state-seeds"
corpus="$dir/state-corpus"
"$dir/tests/fuzz/ostrel_state_seeds" "$seeds"
mkdir -p "$corpus"
rm -f "$dir"/fuzz-*.log

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/fuzz/ubsan.supp"
export ASAN_OPTIONS="abort_on_error=1"

echo "fuzz-state: $inputs inputs in $jobs processes; progress in $dir/fuzz-*.log"
(cd "$dir" && exec tests/fuzz/ostrel_state_fuzzer -jobs="$jobs" -workers="$jobs" \
     -runs="$(( (inputs + jobs - 1) / jobs ))" -timeout=10 -print_final_stats=1 \
     -dict=../tests/fuzz/state.dict state-corpus state-seeds) >"$dir/state-fuzz.log" 2>&1 || true

# Each process must have finished its share; anything else is a failure.
total=0
seconds=0
for job in $(seq 0 $((jobs - 1))); do
    log="$dir/fuzz-$job.log"
    grep -E "ERROR|SUMMARY|StateFuzzer:|runtime error" "$log" 2>/dev/null || true
    done_line="$(grep -E "^Done [0-9]+ runs in [0-9]+ second" "$log" 2>/dev/null || true)"
    if [ -z "$done_line" ]; then
        echo "fuzz-state: FAILED in process $job; the crashing input is in $dir, details in $log" >&2
        exit 1
    fi
    runs="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1/p' <<<"$done_line")"
    secs="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' <<<"$done_line")"
    total=$((total + runs))
    seconds=$((secs > seconds ? secs : seconds))
done

echo "fuzz-state: $total inputs in $seconds s executed, no crash, no sanitizer report; corpus: $(ls "$corpus" | wc -l) files"
