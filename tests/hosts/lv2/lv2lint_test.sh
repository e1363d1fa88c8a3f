#!/usr/bin/env bash
# Runs lv2lint (0.17.x) on the built LV2 bundle: the TTL against the LV2
# vocabularies, and the binary instantiated, run, saved and restored, with its
# UI opened in a private X server. Any FAIL fails the test, except the UI
# checks that need a host's full event loop; WARN and NOTE lines are printed.
#
# lv2lint has to call the plug-in in its own process. A build that runs each
# call in a cloned child waits forever on the message thread the plug-in
# starts when instantiated, so the run is given a time limit.
#
# usage: lv2lint_test.sh LV2LINT PATH/TO/Ostrel\ Compressor.lv2
set -euo pipefail
lv2lint="$1"
bundle="$(cd "$2" && pwd)"
plugin_uri="urn:ostrel:compressor"
tolerated_fails='UI Instantiation|UI Widget'

work_dir="$(mktemp -d)"
xvfb_pid=""
teardown() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work_dir"
}
trap teardown EXIT

# Only the LV2 vocabularies (Debian's lv2-dev): lv2lint needs them to know the
# classes and features, and other installed plug-ins have no say here.
mkdir "$work_dir/lv2"
mapfile -t vocabularies < <(dpkg -L lv2-dev | grep -E '^/usr/lib/lv2/[^/]+\.lv2$')
[ "${#vocabularies[@]}" -gt 0 ] || { echo "FAIL: no LV2 vocabularies found (lv2-dev)"; exit 1; }
ln -s "${vocabularies[@]}" "$work_dir/lv2/"

# A private X server that keeps its atoms between clients (-noreset).
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9> "$work_dir/display" > "$work_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work_dir/display" ] && break
    sleep 0.1
done
[ -s "$work_dir/display" ] || { cat "$work_dir/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(cat "$work_dir/display")"
export DISPLAY

# A window manager would have made these atoms. The framework's windows set
# properties through them, and lv2lint, unlike a host, installs no X error
# handler: on a bare server Xlib would end it at the UI's first window.
python3 - <<'PY'
import ctypes, ctypes.util
x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
assert display, "cannot open the private display"
for name in ("WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"):
    x11.XInternAtom(display, name.encode(), 0)
x11.XCloseDisplay(display)
PY

# -Sall: passes too, so that a run that died early shows by what is missing.
status=0
LV2_PATH="$work_dir/lv2" timeout -k 10 120 "$lv2lint" -Mpack -Sall -I "$bundle/" "$plugin_uri" \
    > "$work_dir/report" 2>&1 || status=$?
sed -e 's/\x1b\[[0-9;]*m//g' "$work_dir/report" > "$work_dir/plain"

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    cat "$work_dir/plain"
    echo "FAIL: lv2lint did not finish in time (a build that calls plug-ins in a cloned child waits here forever)"
    exit 1
fi

# Warnings and failures in full; notes as how often each check gave one.
grep -E '^ *\[(FAIL|WARN)\]' -A1 "$work_dir/plain" | grep -v '^--$' || true
sed -nE 's/^ *\[NOTE\] +/NOTE: /p' "$work_dir/plain" | sort | uniq -c

fails="$(sed -nE 's/^ *\[FAIL\] +//p' "$work_dir/plain")"
unexpected="$(grep -vxE "$tolerated_fails" <<<"$fails" || true)"
if [ -n "$unexpected" ]; then
    echo "FAIL: lv2lint failed: $(paste -sd, <<<"$unexpected")"
    exit 1
fi
[ -z "$fails" ] || echo "tolerated: $(paste -sd, <<<"$fails")"

# Without a FAIL, lv2lint ends 0; anything else means it died before its report.
for check in "Plugin Instantiation" "Plugin Run" "Plugin State Restore" "Plugin Deactivate"; do
    grep -qE "^ *\[PASS\] +$check\$" "$work_dir/plain" || { cat "$work_dir/plain"; echo "FAIL: no pass for $check"; exit 1; }
done
if [ "$status" -ne 0 ] && [ -z "$fails" ]; then
    cat "$work_dir/plain"
    echo "FAIL: lv2lint ended with status $status"
    exit 1
fi
echo "lv2lint: PASS $(grep -cE '^ *\[PASS\]' "$work_dir/plain"), WARN $(grep -cE '^ *\[WARN\]' "$work_dir/plain"), NOTE $(grep -cE '^ *\[NOTE\]' "$work_dir/plain")"
