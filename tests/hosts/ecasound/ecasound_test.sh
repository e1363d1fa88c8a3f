#!/usr/bin/env bash
# Runs the built LV2 in ecasound, Debian's command-line multitrack engine, as
# a user would from a terminal: a stereo 48 kHz file through
# -elv2:urn:ostrel:compressor,<a value for every input control port, in port
# order> into a 32-bit float file, with LV2_PATH at the built bundle's folder
# only. Each output must match ostrel-render on the same file and settings
# per 50 ms window within 0.1 dB, once ecasound's shift is taken out:
# ecasound does not compensate a plug-in's latency, so its output trails an
# --align render by exactly the 3 samples the plug-in reports; and it clips
# what it writes to +-1, even as floats, so the render is clipped alike (the
# heavy setting overshoots on its loudest step, before the 1 ms attack acts).
#
# ecasound's value list covers every control port, the output (latency) port
# among them, and ports it is given no value for start at 0, not at their
# declared defaults: the test gives them all.
#
# The port order is read from the bundle (lv2info), so the values follow the
# ports wherever the bundle puts them; the ports a case does not set get the
# default the bundle declares, which must then be the processor's own.
#
# The "mojo" stage wanders at random, seeded per instance, and a plug-in
# cannot be given --seed: as in the Ardour test, the exact cases have "Mojo
# On" off (at the defaults the stage is on at 0 %, where it does not wander),
# and one case turns it on at 15 %, where the wander stays within 0.04 dB per
# window while a dead stage is 0.17 dB off.
#
# usage: ecasound_test.sh BUNDLE OSTREL_RENDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../host_crash.sh"
. "$here/../host_test.sh"
absolute_path() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
bundle="$(absolute_path "$1")"
render="$(absolute_path "$2")"
audio="$here/../host_audio.py"

plugin_uri=urn:ostrel:compressor
latency=3
rate=48000
# ecasound's buffer, and the render's block to match: the processor moves
# some of its smoothing once per block.
block=512

# name | settings by port symbol (the render's parameter ids)
cases=(
    "defaults|"
    "heavy|input=6 threshold=-30 ratio=8 attack=1 release=60 autorelease=0 mojoon=0 autogain=1 mix=90 output=-3"
    "heavy, mojo at 15 %|input=6 threshold=-30 ratio=8 attack=1 release=60 autorelease=0 mojoon=1 mojo=15 autogain=1 mix=90 output=-3"
)

# ecasound reads ~/.ecasound.
enter_scratch_home
# Only the plug-in under test where lilv looks.
export LV2_PATH="$(dirname "$bundle")"

echo "host: ecasound $(dpkg-query -W -f='${Version}' ecasound 2>/dev/null || echo "(version unknown)")"

if ! lv2info "$plugin_uri" > "$work_dir/lv2info.txt" 2>&1; then
    cat "$work_dir/lv2info.txt"
    echo "FAIL: lilv does not find $plugin_uri in $LV2_PATH"
    exit 1
fi

input="$work_dir/tone.wav"
python3 "$audio" signal "$input" "$rate"

failures=0
n=0
for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    read -r -a settings <<< "${entry#*|}"
    n=$((n + 1))
    dir="$work_dir/case$n"
    mkdir -p "$dir"
    values="$(python3 "$audio" port-values ecasound "${settings[@]}" < "$work_dir/lv2info.txt")" \
        || { echo "$values"; exit 1; }
    echo "== $name: -elv2:$plugin_uri,$values"

    status=0
    run_host "$dir" "$dir/ecasound.log" timeout 60 \
        ecasound -q -f:f32_le,2,$rate -b:$block -i "$input" -elv2:$plugin_uri,"$values" -o "$dir/out.wav" \
        || status=$?
    # ecasound goes on without an operator it cannot load, so its log is
    # read too: an unloaded plug-in must not pass as silence or as a copy.
    if [ "$status" -ne 0 ] || grep -qiE "error|cannot|unknown|skipp" "$dir/ecasound.log"; then
        echo "---- ecasound.log"
        tail -n 40 "$dir/ecasound.log"
        echo "  ^ failed: $name: ecasound exited with status $status"
        failures=$((failures + 1))
        continue
    fi

    sets=()
    for setting in "${settings[@]}"; do sets+=(--set "$setting"); done
    check_against_render "$name" "$dir/out.wav" "$input" "$latency" --clip
done

report_verdict "ecasound test" cases
