#!/usr/bin/env bash
# Runs the built LV2 plug-in in jalv, Debian's console LV2 host, on a private
# JACK server (dummy backend). The probe plays a tone stepping by 24 dB
# through it and checks what comes back: at the default settings the steps
# must pass unchanged; from a saved state with a low threshold the gap
# between them must shrink. jalv is stopped through its console each time.
#
# usage: jalv_test.sh PATH/TO/Ostrel\ Compressor.lv2 PATH/TO/ostrel-jack-probe
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/jack_session.sh"
bundle="$(absolute_path "$1")"
probe="$(absolute_path "$2")"

plugin_uri="urn:ostrel:compressor"
export LV2_PATH="$(dirname "$bundle")"

# Writes a state folder jalv can load (-l): the plug-in's own state string.
# Settings travel this way because jalv's console host sets only control
# ports (-c, "set"), and this plug-in's parameters are LV2 properties.
write_state() {
    local dir="$work_dir/$1"
    shift
    mkdir -p "$dir"
    cat > "$dir/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<> a pset:Preset ;
   lv2:appliesTo <$plugin_uri> ;
   state:state [ <$plugin_uri:StateString> "$(python3 "$here/processor_state.py" "$@")" ] .
TTL
    echo "$dir"
}

# jalv_run NAME MIN_DB MAX_DB [jalv options]: one host session, fed and judged
# by the probe, then asked to quit by closing its console input.
jalv_run() {
    local name=$1 min=$2 max=$3
    shift 3
    local console="$work_dir/$name.console"
    mkfifo "$console"
    jalv -n "$name" "$@" "$plugin_uri" < "$console" > "$work_dir/$name.log" 2>&1 &
    local jalv_pid=$!
    track "$jalv_pid"
    exec 8> "$console"

    echo "== jalv session '$name' $*"
    local probe_status=0
    "$probe" --name "probe_$name" --seconds 4 --min-reduction "$min" --max-reduction "$max" \
        --send "$name:audio_in_1,$name:audio_in_2" --receive "$name:audio_out_1,$name:audio_out_2" \
        || probe_status=$?

    exec 8>&-
    local jalv_status=0
    wait_for_exit "$jalv_pid" 10 || jalv_status=$?

    if [ "$jalv_status" -ne 0 ]; then
        echo "FAIL: jalv did not quit cleanly (status $jalv_status)"
        return 1
    fi
    echo "jalv quit cleanly"
    return "$probe_status"
}

start_jack_server
ensure_display
echo "host: jalv $(dpkg-query -W -f='${Version}' jalv 2>/dev/null || echo "(version unknown)")"

jalv_run plain -1 1
jalv_run squeezed 10 30 -l "$(write_state squeezed-state threshold=-30 ratio=10 autogain=0 autorelease=0 release=50)"
echo "jalv test: PASS"
