# Sourced by the host tests that run the app or a plug-in on a live audio server. Gives each run a private JACK server on the
# dummy backend (no sound card, no D-Bus, no realtime rights needed) and
# stops everything the test started when the script exits, however it exits.

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="ostrel-test-$$"
unset DBUS_SESSION_BUS_ADDRESS

work_dir="$(mktemp -d)"

# Absolute form of a path given on the command line.
absolute_path() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
started_pids=()

# Stops the processes in the reverse order of starting: TERM, up to 5 s of
# grace, then KILL.
stop_process() {
    local pid=$1
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
        sleep 0.1
    done
    echo "teardown: process $pid ignored TERM; killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

teardown() {
    local status=$?
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        stop_process "${started_pids[i]}"
    done
    if [ "$status" -ne 0 ]; then
        for log in "$work_dir"/*.log; do
            [ -s "$log" ] && { echo "---- $(basename "$log")"; tail -n 30 "$log"; }
        done
    fi
    rm -rf "$work_dir"
    exit "$status"
}
trap teardown EXIT
trap 'exit 130' INT TERM

# Remembers a background process for teardown, or forgets one that ended.
track() { started_pids+=("$1"); }
untrack() {
    local kept=() pid
    for pid in "${started_pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    started_pids=("${kept[@]}")
}

# Synchronous mode (-S) waits for every client each period, so a loaded
# machine slows the dummy clock down instead of dropping audio.
start_jack_server() {
    jackd --no-realtime -S -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work_dir/jackd.log" 2>&1 &
    track $!
    if ! timeout 15 jack_wait --wait --timeout 10 > /dev/null 2>&1; then
        echo "FAIL: the JACK server did not start" >&2
        return 1
    fi
    echo "jack: server $JACK_DEFAULT_SERVER on the dummy backend, 48000 Hz, 512-frame periods, synchronous"
}

# Waits, at most the given seconds, for a tracked process to end by itself;
# returns its exit status, or 124 if it is still running. Call it as
# `wait_for_exit PID S || status=$?`.
wait_for_exit() {
    local pid=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            untrack "$pid"
            wait "$pid"
            return $?
        fi
        sleep 0.1
    done
    return 124
}

# Uses the display the test was given, else a private Xvfb. The plug-in and
# the app talk to an X server even without a window, and must never reach
# someone else's default display.
ensure_display() {
    if [ -n "${DISPLAY:-}" ]; then
        echo "display: $DISPLAY"
        return 0
    fi
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9> "$work_dir/display" > "$work_dir/xvfb.log" 2>&1 &
    track $!
    for _ in $(seq 100); do
        [ -s "$work_dir/display" ] && break
        sleep 0.1
    done
    [ -s "$work_dir/display" ] || { echo "FAIL: Xvfb did not start"; return 1; }
    export DISPLAY=":$(cat "$work_dir/display")"
    echo "display: $DISPLAY (private Xvfb)"
}

# Writes the app's settings as a user's choice of audio devices leaves them
# (both channels each way), with the input not muted and a processor state
# that compresses hard.
#   write_app_settings FILE DEVICE-TYPE INPUT-DEVICE OUTPUT-DEVICE
write_app_settings() {
    local file=$1 type=$2 input=$3 output=$4 here
    here="$(dirname "${BASH_SOURCE[0]}")"
    mkdir -p "$(dirname "$file")"
    cat > "$file" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="$type" audioInputDeviceName="$input" audioOutputDeviceName="$output"
                 audioDeviceInChans="11" audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="$(python3 "$here/processor_state.py" threshold=-30 ratio=10 autogain=0 autorelease=0 release=50)"/>
</PROPERTIES>
XML
}
