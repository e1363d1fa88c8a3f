#!/usr/bin/env bash
# Prints what the desktop app's open window costs in CPU: the app (all its
# threads, and its message thread alone, which does the painting) and the X
# server that shows it, as a percentage of one core over a measured stretch.
# Four runs: the default size and the largest size, each idle (no audio
# device, the meters at rest) and with audio (a private JACK server on the
# dummy backend, compression set hard, and the probe's 1 kHz tone stepping
# between -6 and -30 dBFS every half second, so the meters and the needle
# keep moving). Every run gets its own Xvfb and a throw-away HOME.
#
# The figures are CPU time taken from /proc/<pid>/stat (utime + stime), so
# other work on the machine does not count against the app, though a loaded
# machine still makes each wake-up dearer. The window size printed is the
# whole window's, title bar and border included.
#
# usage: tools/editor-cpu.sh [BUILD_DIR]    (default: build)
#   MEASURE_SECONDS (20) how long each run is measured
#   SETTLE_SECONDS (5)   how long the window settles before that
#   RUNS ("default:idle default:audio largest:idle largest:audio") which runs
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
measure="${MEASURE_SECONDS:-20}"
settle="${SETTLE_SECONDS:-5}"
runs="${RUNS:-default:idle default:audio largest:idle largest:audio}"

app="$build/OstrelCompressor_artefacts/Release/Standalone/Ostrel Compressor"
probe="$build/tools/jackprobe/ostrel-jack-probe"
app_name="Ostrel Compressor"
[ -x "$app" ] || { echo "no app at $app: build OstrelCompressor_Standalone" >&2; exit 2; }
if [[ "$runs" == *audio* ]] && [ ! -x "$probe" ]; then
    echo "no probe at $probe: build ostrel-jack-probe" >&2
    exit 2
fi

export JACK_NO_AUDIO_RESERVATION=1
unset DBUS_SESSION_BUS_ADDRESS
clock_ticks="$(getconf CLK_TCK)"
work_dir="$(mktemp -d)"
started_pids=()

stop_all() {
    local i pid
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        pid="${started_pids[i]}"
        kill -TERM "$pid" 2>/dev/null || continue
        wait_gone "$pid" 5
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    started_pids=()
}
trap 'stop_all; rm -rf "$work_dir"' EXIT
trap 'exit 130' INT TERM

# Waits, at most the given seconds, for a process to end.
wait_gone() {
    for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
}

# CPU ticks (user + system) of a process, or of one of its threads.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1/stat"; }

percent() { awk -v t="$1" -v hz="$clock_ticks" -v s="$measure" 'BEGIN { printf "%.2f", 100 * t / (hz * s) }'; }

start_display() {
    Xvfb -displayfd 9 -screen 0 2048x1536x24 -nolisten tcp 9> "$work_dir/display" > "$work_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    started_pids+=("$xvfb_pid")
    for _ in $(seq 100); do [ -s "$work_dir/display" ] && break; sleep 0.1; done
    [ -s "$work_dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(cat "$work_dir/display")"
}

start_jack() {
    # One name for every run: a server that died without signing off holds
    # its slot in JACK's registry (of eight) until a server of the same name
    # starts again.
    export JACK_DEFAULT_SERVER="ostrel-editor-cpu"
    jackd --no-realtime -S -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work_dir/jackd.log" 2>&1 &
    started_pids+=("$!")
    timeout 15 jack_wait --wait --timeout 10 > /dev/null 2>&1 || { echo "JACK did not start" >&2; exit 1; }
}

# Settings for the app: the window at the top left, the input not muted (no
# notice bar), compression set hard; JACK as the device when there is audio,
# none at all when idle.
write_settings() {
    local home=$1 mode=$2 device=""
    [ "$mode" = audio ] && device='<VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioInputDeviceName="system" audioOutputDeviceName="system" audioDeviceInChans="11" audioDeviceOutChans="11"/></VALUE>'
    [ "$mode" = idle ] && device='<VALUE name="audioSetup"><DEVICESETUP deviceType="" audioOutputDeviceName="" audioInputDeviceName=""/></VALUE>'
    mkdir -p "$home/.config"
    cat > "$home/.config/$app_name.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  $device
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="windowX" val="0"/>
  <VALUE name="windowY" val="0"/>
  <VALUE name="filterState" val="$(python3 "$root/tests/hosts/processor_state.py" threshold=-30 ratio=10 autogain=0 autorelease=0 release=50)"/>
</PROPERTIES>
XML
}

window_id() {
    for _ in $(seq 100); do
        local id
        id="$(xdotool search --name "^$app_name\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "the app's window did not appear" >&2
    return 1
}

window_size() { xdotool getwindowgeometry "$1" | awk '/Geometry:/ { print $2 }'; }

# Drags the editor's resize corner far down and right; the editor stops at
# its largest size.
make_largest() {
    local id=$1 x y WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$id")"
    x=$((X + WIDTH - 6)) y=$((Y + HEIGHT - 6))
    xdotool mousemove "$x" "$y" sleep 0.3 mousedown 1 sleep 0.3 \
        mousemove $((x + 300)) $((y + 200)) sleep 0.3 mousemove $((x + 900)) $((y + 600)) sleep 0.3 mouseup 1
    sleep 1
    # Park the pointer off the window, so no hover effect repaints anything.
    xdotool mousemove 2040 1530
}

run_once() {
    local size=$1 mode=$2 home="$work_dir/home-$1-$2"
    rm -f "$work_dir/display"
    start_display
    [ "$mode" = audio ] && start_jack
    write_settings "$home" "$mode"

    HOME="$home" "$app" > "$work_dir/app.log" 2>&1 &
    local app_pid=$!
    started_pids+=("$app_pid")
    local id
    id="$(window_id)"
    sleep 2 # until the window is shown and laid out
    xdotool mousemove 2040 1530
    [ "$size" = largest ] && make_largest "$id"

    local probe_pid=""
    if [ "$mode" = audio ]; then
        "$probe" --name cpu_probe --seconds $((settle + measure + 2)) --wait 30 \
            --send "$app_name:in_1,$app_name:in_2" --receive "$app_name:out_1,$app_name:out_2" \
            > "$work_dir/probe.log" 2>&1 &
        probe_pid=$!
        started_pids+=("$probe_pid")
    fi

    sleep "$settle"
    local app0 main0 x0 app1 main1 x1
    app0="$(cpu_ticks "/proc/$app_pid")" main0="$(cpu_ticks "/proc/$app_pid/task/$app_pid")" x0="$(cpu_ticks "/proc/$xvfb_pid")"
    sleep "$measure"
    app1="$(cpu_ticks "/proc/$app_pid")" main1="$(cpu_ticks "/proc/$app_pid/task/$app_pid")" x1="$(cpu_ticks "/proc/$xvfb_pid")"

    local note=""
    if [ "$mode" = audio ] && ! jack_lsp -c "$app_name:in_1" 2>/dev/null | grep -q cpu_probe; then
        note="  (the tone never reached the app)"
    fi
    printf "%-8s %-9s %-6s  app %6s %%  message thread %6s %%  X server %6s %%  app+X %6s %%%s\n" \
        "$size" "$(window_size "$id")" "$mode" \
        "$(percent $((app1 - app0)))" "$(percent $((main1 - main0)))" "$(percent $((x1 - x0)))" \
        "$(percent $((app1 - app0 + x1 - x0)))" "$note"

    # The JACK clients leave before the server stops: a server whose clients
    # were killed leaves its entry in JACK's registry behind. The app quits on
    # SIGINT; the probe ends when its tone has played.
    kill -INT "$app_pid" 2>/dev/null || true
    wait_gone "$app_pid" 15
    [ -n "$probe_pid" ] && wait_gone "$probe_pid" 30
    stop_all
}

echo "editor CPU over ${measure} s after ${settle} s of settling, % of one core:"
for run in $runs; do
    run_once "${run%%:*}" "${run##*:}"
done
