#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# the whole ctest suite of the release build, then the unit tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (tools/sanitize.sh address),
# then short libFuzzer runs over state loading and the renderer's input
# reading (tools/fuzz.sh --ci). The ThreadSanitizer build (tools/sanitize.sh
# thread) and the long fuzzing runs (tools/fuzz.sh) are run separately.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1  # share objects between clones
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2

# Editor, app and host tests need a display; CI has none.
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --test-dir build --output-on-failure -j2

bash tools/sanitize.sh address
bash tools/fuzz.sh --ci
