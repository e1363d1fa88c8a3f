#!/usr/bin/env bash
# Runs the built desktop app on a private JACK server (dummy backend), with
# JACK chosen in its settings, the input not muted and a low threshold in its
# saved processor state. The probe plays a tone stepping by 24 dB into the
# app's JACK inputs and checks that compressed audio comes out of its JACK
# outputs; the app is then asked to quit (SIGINT, as from a terminal) and
# must store the JACK setup it ran with.
#
# usage: standalone_jack_test.sh PATH/TO/Ostrel\ Compressor PATH/TO/ostrel-jack-probe
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/jack_session.sh"
app="$(absolute_path "$1")"
probe="$(absolute_path "$2")"

app_name="Ostrel Compressor"
app_home="$work_dir/home"
settings="$app_home/.config/$app_name.settings"

start_jack_server
ensure_display
write_app_settings "$settings" JACK system system

HOME="$app_home" "$app" > "$work_dir/app.log" 2>&1 &
app_pid=$!
track "$app_pid"

probe_status=0
"$probe" --name probe_app --seconds 4 --wait 30 --min-reduction 10 --max-reduction 30 \
    --send "$app_name:in_1,$app_name:in_2" --receive "$app_name:out_1,$app_name:out_2" \
    || probe_status=$?

if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "FAIL: the app is no longer running"
    exit 1
fi

kill -INT "$app_pid"
app_status=0
wait_for_exit "$app_pid" 15 || app_status=$?
if [ "$app_status" -ne 0 ]; then
    echo "FAIL: the app did not quit cleanly (status $app_status)"
    exit 1
fi
# The written setup names the rate and period it ran at, which only the
# running JACK server could have told it.
stored_setup="$(tr -s ' \n' ' ' < "$settings" | grep -o '<DEVICESETUP[^>]*>' || true)"
if ! grep -q 'deviceType="JACK".*audioDeviceRate="48000' <<< "$stored_setup"; then
    echo "FAIL: the app did not store the JACK setup it ran with; the settings hold:"
    cat "$settings"
    exit 1
fi
echo "app: quit cleanly and stored $stored_setup"

[ "$probe_status" -eq 0 ] || exit "$probe_status"
echo "standalone JACK test: PASS"
