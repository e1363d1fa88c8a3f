#!/usr/bin/env bash
# Fuzzes, with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), in build-fuzz, one of the places where files from outside enter:
#   state   the processor's state loading
#   input   the renderer's opening and reading of an input file (WAV, AIFF, FLAC, Ogg)
#   tools/fuzz.sh [state|input] [inputs]   long run (state unless named), 1000000 inputs unless
#                                          given, shared among one process per core; the corpus
#                                          grows in build-fuzz/<name>-corpus and is reused next time
#   tools/fuzz.sh --ci                     the short runs of both, registered with ctest (label fuzz)
# A crash or sanitizer report stops the run, fails it, and leaves the input in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-fuzz
name=state
if [ "${1:-}" = "state" ] || [ "${1:-}" = "input" ]; then
    name="$1"
    shift
fi

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1  # share objects between clones
# The coverage ignore list shapes every object but is no input ccache knows of.
export CCACHE_EXTRAFILES="$PWD/tests/fuzz/coverage-ignore.txt"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DOSTREL_FUZZ=ON -DOSTREL_BUILD_BENCHMARKS=OFF >/dev/null

if [ "${1:-}" = "--ci" ]; then
    cmake --build "$dir" -j2 --target ostrel_state_fuzzer ostrel_state_seeds ostrel_input_fuzzer ostrel_input_seeds
    exec ctest --test-dir "$dir" -L fuzz --output-on-failure
fi
cmake --build "$dir" -j2 --target "ostrel_${name}_fuzzer" "ostrel_${name}_seeds"

inputs="${1:-1000000}"
jobs="$(nproc)" # one fuzzing process per core, sharing the corpus
seeds="$dir/$name-seeds"
corpus="$dir/$name-corpus"
"$dir/tests/fuzz/ostrel_${name}_seeds" "$seeds"
mkdir -p "$corpus"
rm -f "$dir"/fuzz-*.log

options=()
if [ -f "tests/fuzz/$name.dict" ]; then
    options+=("-dict=../tests/fuzz/$name.dict")
fi
inputs_that_failed=()
if [ -d "tests/fuzz/$name-regressions" ]; then
    inputs_that_failed+=("../tests/fuzz/$name-regressions")
fi

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/fuzz/ubsan.supp"
export ASAN_OPTIONS="abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp"

echo "fuzz $name: $inputs inputs in $jobs processes; progress in $dir/fuzz-*.log"
(cd "$dir" && exec "tests/fuzz/ostrel_${name}_fuzzer" -jobs="$jobs" -workers="$jobs" \
     -runs="$(( (inputs + jobs - 1) / jobs ))" -timeout=10 -print_final_stats=1 \
     "${options[@]}" "$name-corpus" "$name-seeds" "${inputs_that_failed[@]}") >"$dir/$name-fuzz.log" 2>&1 || true

# Each process must have finished its share; anything else is a failure.
total=0
seconds=0
for job in $(seq 0 $((jobs - 1))); do
    log="$dir/fuzz-$job.log"
    grep -E "ERROR|SUMMARY|Fuzzer:|runtime error" "$log" 2>/dev/null || true
    done_line="$(grep -E "^Done [0-9]+ runs in [0-9]+ second" "$log" 2>/dev/null || true)"
    if [ -z "$done_line" ]; then
        echo "fuzz $name: FAILED in process $job; the crashing input is in $dir, details in $log" >&2
        exit 1
    fi
    runs="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1/p' <<<"$done_line")"
    secs="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' <<<"$done_line")"
    total=$((total + runs))
    seconds=$((secs > seconds ? secs : seconds))
done

echo "fuzz $name: $total inputs in $seconds s executed, no crash, no sanitizer report; corpus: $(ls "$corpus" | wc -l) files"
