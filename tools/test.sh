#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2

# Editor and app tests need a display; CI has none.
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --test-dir build --output-on-failure -j2
