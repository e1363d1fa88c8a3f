#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the app and the plug-ins, and starts
# the Ostrel Compressor desktop app.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1  # share objects between clones
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target OstrelCompressor_Standalone OstrelCompressor_VST3 OstrelCompressor_LV2

app="build/OstrelCompressor_artefacts/Release/Standalone/Ostrel Compressor"
if [ -n "${DISPLAY:-}" ]; then
    exec "$app"
fi
echo "run: no display; starting the app on a virtual one (Ctrl+C to stop)"
exec xvfb-run -a "$app"
