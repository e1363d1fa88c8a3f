#!/usr/bin/env bash
# Takes a picture of the real standalone window for the README. Builds nothing:
# give it the built app, or it uses the Release build in build/.
#
#   tools/screenshot.sh ["<path to Ostrel Compressor>"] [output.png]
#
# The app runs under its own Xvfb with a throw-away HOME, so neither the
# desktop nor the user's saved settings play any part.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="${1:-$root/build/OstrelCompressor_artefacts/Release/Standalone/Ostrel Compressor}"
out="${2:-$root/docs/screenshot.png}"
title="Ostrel Compressor"

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$app" ] || { echo "screenshot: no app at $app; build the OstrelCompressor_Standalone target first" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Let Xvfb pick a free display and tell us which.
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 150); do
  window="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "screenshot: the app exited" >&2; cat "$work/app.log" >&2; exit 1; }
  sleep 0.2
done
[ -n "$window" ] || { echo "screenshot: no window titled '$title' appeared" >&2; exit 1; }

# Give the meters' timers and the first paints time to settle.
sleep 2

eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "screenshot: $out (${WIDTH} x ${HEIGHT})"
