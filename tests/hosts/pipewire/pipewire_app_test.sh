#!/usr/bin/env bash
# Runs the built desktop app on a private PipeWire, as Debian 12's desktop
# has it: its own session bus, PipeWire with a null sink ("Test speakers") and
# a virtual source ("Test microphone"), WirePlumber. Twice three starts:
# through ALSA (PipeWire's ALSA plug-in as the default device) and through
# PipeWire's JACK (pw-jack). The first start of each has no settings, so the
# app picks its own devices; the two restarts keep what it stored and must
# play the probe's tone, stepping by 24 dB, from the microphone to the
# speakers' monitor, compressed, on both channels. After each quit (SIGINT,
# as from a terminal) the stored setup must still hold both channels.
#
# usage: pipewire_app_test.sh PATH/TO/Ostrel\ Compressor PATH/TO/ostrel-jack-probe
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../jack_session.sh"
source "$here/alsa_plugin.sh"
app="$(absolute_path "$1")"
probe="$(absolute_path "$2")"
# PipeWire's JACK takes a server name as the PipeWire instance to reach; and
# nothing may lead the test to the user's own PipeWire.
unset JACK_DEFAULT_SERVER PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CONFIG_DIR PULSE_SERVER

plugin_dir="$(pipewire_alsa_plugin_dir)"
[ -f "$plugin_dir/libasound_module_pcm_pipewire.so" ] \
    || { echo "FAIL: PipeWire's ALSA plug-in is not in $plugin_dir; run tools/setup.sh"; exit 1; }

app_name="Ostrel Compressor"
export HOME="$work_dir/home" XDG_RUNTIME_DIR="$work_dir/runtime" XDG_CONFIG_HOME="$work_dir/config" \
       XDG_STATE_HOME="$work_dir/state" XDG_DATA_HOME="$work_dir/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_STATE_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
settings="$HOME/.config/$app_name.settings"

for tool in pipewire wireplumber pw-jack dbus-daemon jack_lsp; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing; run tools/setup.sh"; exit 1; }
done

# ALSA as PipeWire's plug-in makes it, read by the app only; and one with no
# devices at all, so that the JACK starts find no ALSA device to prefer.
cat > "$work_dir/alsa-pipewire.conf" <<CONF
pcm_type.pipewire { lib "$plugin_dir/libasound_module_pcm_pipewire.so" }
ctl_type.pipewire { lib "$plugin_dir/libasound_module_ctl_pipewire.so" }
pcm.!default { type pipewire playback_node "-1" capture_node "-1" hint { show on description "PipeWire" } }
ctl.!default { type pipewire }
CONF
: > "$work_dir/alsa-none.conf"

cat > "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/test-devices.conf" <<'CONF'
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "test-speakers"
               node.description = "Test speakers" media.class = "Audio/Sink"
               audio.position = [ FL FR ] object.linger = true } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "test-microphone"
               node.description = "Test microphone" media.class = "Audio/Source/Virtual"
               audio.position = [ FL FR ] object.linger = true } }
]
CONF

start_pipewire() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3> "$work_dir/bus" > "$work_dir/dbus.log" 2>&1 &
    track $!
    for _ in $(seq 50); do [ -s "$work_dir/bus" ] && break; sleep 0.1; done
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work_dir/bus")"
    export DBUS_SESSION_BUS_ADDRESS
    pipewire > "$work_dir/pipewire.log" 2>&1 &
    track $!
    wireplumber > "$work_dir/wireplumber.log" 2>&1 &
    track $!
    for _ in $(seq 100); do
        pw-jack jack_lsp 2> /dev/null | grep -q "^Test microphone:capture_FR$" && {
            echo "pipewire: $(pipewire --version | grep -o -m 1 'libpipewire [0-9.]*'), private, with test speakers and microphone"
            return 0
        }
        sleep 0.1
    done
    echo "FAIL: the private PipeWire did not come up"
    return 1
}

stored_setup() { tr -s ' \n' ' ' < "$settings" | grep -o '<DEVICESETUP[^>]*>' || true; }

# Fails unless the stored setup holds every pattern given.
expect_stored() {
    local setup pattern
    setup="$(stored_setup)"
    for pattern in "$@"; do
        grep -q -- "$pattern" <<< "$setup" || { echo "FAIL: the stored setup lacks $pattern: $setup"; return 1; }
    done
    echo "  stored: $setup"
}

# Waits until the app's audio is linked both ways; prints its input links.
wait_for_links() {
    local links
    for _ in $(seq 150); do
        links="$(pw-jack jack_lsp -c 2> /dev/null)"
        if grep -A1 "^Test speakers:playback_FL$" <<< "$links" | grep -q "^   " \
            && grep -q "^   \(Test microphone:capture\|Test speakers:monitor\)" <<< "$links"; then
            grep -B1 "^   \(Test microphone:capture\|Test speakers:monitor\)" <<< "$links" | grep -v "^--" \
                | paste -d ' ' - - | sed 's/^/  link: /'
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: the app's audio was not linked both ways:"
    pw-jack jack_lsp -c 2> /dev/null
    return 1
}

# One start: the app with the given ALSA configuration (and launcher), linked,
# the tone played through when asked for, then a quit.
run_app() {
    local label=$1 alsa_conf=$2 play=$3
    shift 3
    echo "$label"
    ALSA_CONFIG_PATH="$alsa_conf" "$@" "$app" > "$work_dir/app.log" 2>&1 &
    local app_pid=$!
    track "$app_pid"
    wait_for_links
    if pw-jack jack_lsp -c 2> /dev/null | grep -q "^   Test speakers:monitor"; then
        echo "FAIL: the app takes the speakers' monitor as its input"
        return 1
    fi
    if [ "$play" = play ]; then
        pw-jack "$probe" --name probe_app --seconds 4 --wait 10 --min-reduction 10 --max-reduction 30 \
            --send "Test microphone:input_FL,Test microphone:input_FR" \
            --receive "Test speakers:monitor_FL,Test speakers:monitor_FR" | sed 's/^/  /'
        [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "FAIL: the tone did not come through compressed"; return 1; }
    fi
    kill -INT "$app_pid"
    local status=0
    wait_for_exit "$app_pid" 15 || status=$?
    [ "$status" -eq 0 ] || { echo "FAIL: the app did not quit cleanly (status $status)"; return 1; }
}

# Three starts through one route: with no settings, the app's own choice
# of devices; then the devices chosen as a user would, and two restarts.
run_route() {
    local route=$1 alsa_conf=$2 type=$3 input=$4 output=$5
    rm -f "$settings"
    run_app "$route, first start (no settings)" "$alsa_conf" quiet "${launcher[@]}"
    write_app_settings "$settings" "$type" "$input" "$output"
    for restart in 1 2; do
        run_app "$route, restart $restart with $input -> $output chosen" "$alsa_conf" play "${launcher[@]}"
        expect_stored "deviceType=\"$type\"" "audioInputDeviceName=\"$input\"" "audioOutputDeviceName=\"$output\"" \
                      'audioDeviceInChans="11"' 'audioDeviceOutChans="11"'
    done
}

start_pipewire
ensure_display

launcher=()
run_route ALSA "$work_dir/alsa-pipewire.conf" ALSA PipeWire PipeWire
launcher=(pw-jack)
run_route pw-jack "$work_dir/alsa-none.conf" JACK "Test microphone" "Test speakers"

echo "PipeWire app test: PASS"
