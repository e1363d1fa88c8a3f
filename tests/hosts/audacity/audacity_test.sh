#!/usr/bin/env bash
# Runs the built LV2 in Audacity 3.2 as a user with a fresh install would:
# Audacity starts under Xvfb with a private home, finds the plug-in in its
# startup scan of new plug-ins, and is then driven through its scripting
# module (mod-script-pipe, enabled in its configuration file, as are the
# answers to its first-run questions). Checks:
#  - the scan registers the plug-in as valid and enabled, Audacity offers it
#    as a command, and no "incompatible plug-in" window comes up;
#  - the effect applied to an imported file through a preset (see below for
#    why), at the defaults, at a heavy setting, bypassed, on a mono file, and
#    with the factory preset "Vocal Glue"; each result exported as 32-bit float WAV
#    must match ostrel-render on the same file and settings per 50 ms window
#    within 0.1 dB;
#  - the plug-in's 3 samples of latency: Audacity 3.2 means to drop that
#    many from the start of an effect's output ("use latency", on by
#    default), but its LV2 wrapper connects the latency port to its own
#    variable and then, with every other control port, to a scratch location
#    (LV2Wrapper::ConnectControlPorts), so it never learns the latency and
#    compensates none; each export trails an --align render by exactly the 3
#    samples, as with no compensation, and keeps the file's length;
#  - Audacity quits cleanly when asked.
#
# Audacity's scripting pipe has a fixed name in /tmp, and its scan looks in
# the system's plug-in folders whatever LV2_PATH says; so the test runs in
# namespaces of its own (mount, PID, network): a private /tmp, only the LV2
# vocabulary (no other plug-ins) in the system's LV2 folder, an empty one for
# the other formats, its own Xvfb, and every process it starts ends with it,
# however it ends.
#
# usage: audacity_test.sh BUNDLE OSTREL_RENDER
set -euo pipefail

if [ "${OSTREL_AUDACITY_PRIVATE:-}" != 1 ]; then
    namespaces=(unshare --mount --pid --net --fork --kill-child --mount-proc --propagation private)
    [ "$(id -u)" -eq 0 ] || namespaces+=(--map-root-user)
    OSTREL_AUDACITY_PRIVATE=1 exec "${namespaces[@]}" bash "$0" "$@"
fi

# Audacity talks to its plug-in scanner over the loopback interface.
ip link set lo up

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../host_crash.sh"
. "$here/../host_test.sh"
absolute_path() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
bundle="$(absolute_path "$1")"
render="$(absolute_path "$2")"
audio="$here/../host_audio.py"
pipe="$here/audacity_pipe.py"
config="$here/audacity_config.py"

plugin_uri=urn:ostrel:compressor
latency=3
rate=48000
# Audacity's LV2 block: its "buffer size" preference, 8192 by default.
block=8192
# What Audacity 3.2 leaves of it (see above).
audacity_latency_shift=$latency

# A private tmpfs for everything: gone with the namespace.
mount -t tmpfs -o mode=0755 ostrel-audacity /mnt
private=/mnt
mkdir -p "$private"/{lv2,bin,tmp,var-tmp,empty,vocabulary,work}
cp -r "$bundle" "$private/lv2/"
cp "$render" "$private/bin/ostrel-render"
render="$private/bin/ostrel-render"
# The checkout may itself lie under /tmp, which the private one hides: the
# test's helpers and its working folder move into the private tmpfs too.
cp "$audio" "$pipe" "$config" "$private/bin/"
audio="$private/bin/$(basename "$audio")"
pipe="$private/bin/$(basename "$pipe")"
config="$private/bin/$(basename "$config")"
cd "$private/work"
export LV2_PATH="$private/lv2"
# Audacity keeps its unsaved projects in /var/tmp/audacity-$USER.
chmod 1777 "$private/tmp" "$private/var-tmp"
mount --bind "$private/tmp" /tmp
mount --bind "$private/var-tmp" /var/tmp

# The LV2 vocabulary stays (bundles without a binary); plug-ins of every
# format in the system's folders go out of sight.
if [ -d /usr/lib/lv2 ]; then
    for b in /usr/lib/lv2/*.lv2; do
        compgen -G "$b/*.so" > /dev/null || cp -r "$b" "$private/vocabulary/"
    done
    mount --bind "$private/vocabulary" /usr/lib/lv2
fi
for d in /usr/local/lib/lv2 /usr/lib64/lv2 /usr/local/lib64/lv2 /usr/lib/x86_64-linux-gnu/lv2 \
         /usr/lib/ladspa /usr/local/lib/ladspa /usr/lib/x86_64-linux-gnu/ladspa \
         /usr/lib/vst /usr/local/lib/vst /usr/lib/vst3 /usr/local/lib/vst3 \
         /usr/lib/vamp /usr/local/lib/vamp /usr/lib/x86_64-linux-gnu/vamp; do
    [ -d "$d" ] && mount --bind "$private/empty" "$d"
done
unset LADSPA_PATH VST_PATH VST3_PATH VAMP_PATH

work_dir="$private/work"
export HOME="$work_dir/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$work_dir/runtime"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
mkdir -p "$XDG_CONFIG_HOME/audacity" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

audacity_pid=""
failures=0
finish() {
    local status=$?
    [ -n "$audacity_pid" ] && kill -KILL "$audacity_pid" 2>/dev/null
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

Xvfb :7 -nolisten tcp -screen 0 1280x1024x24 > "$work_dir/xvfb.log" 2>&1 &
for _ in $(seq 100); do
    [ -S /tmp/.X11-unix/X7 ] && break
    sleep 0.1
done
[ -S /tmp/.X11-unix/X7 ] || { cat "$work_dir/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:7

version="$(dpkg-query -W -f='${Version}' audacity 2>/dev/null || echo 0.0.0)"
echo "host: Audacity $version"
IFS=. read -r major minor micro <<< "${version%%[+-]*}"
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$module" ] || { echo "FAIL: Audacity's scripting module $module is not installed"; exit 1; }
config_dir="$XDG_CONFIG_HOME/audacity"
registry="$config_dir/pluginregistry.cfg"

# write_config MODULE_STATUS: the configuration a user has after the first
# run, answered: this version (else Audacity resets parts of it as an
# upgrade), no welcome window, no update check, English, the scripting module
# on (1) or off (0) (Audacity asks about a module unless its path and file
# date are on record), exported WAV as 32-bit float (libsndfile's WAV type
# 0x10000, float subtype 6), and an empty project closing without the
# question whether to save it.
write_config() {
    cat > "$config_dir/audacity.cfg" <<CFG
[Version]
Major=$major
Minor=$minor
Micro=$micro
[GUI]
ShowSplashScreen=0
EmptyCanBeDirty=0
[Locale]
Language=en
[Update]
DefaultUpdatesChecking=0
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
CFG
}

# Windows on the screen, by name.
window_names() {
    { xdotool search --onlyvisible --name '.' 2>/dev/null || true; } | while read -r id; do
        xdotool getwindowname "$id" 2>/dev/null || true
    done | sort -u | paste -sd '|'
}

# descendants PID: the processes under PID, deepest first.
descendants() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        descendants "$child"
        echo "$child"
    done
}

# start_audacity NAME: Audacity in the background, in a folder of its own
# (where a core would land), its output in NAME.log.
start_audacity() {
    mkdir -p "$work_dir/$1"
    (run_host "$work_dir/$1" "$work_dir/$1.log" audacity > "$work_dir/$1.crashes") &
    audacity_pid=$!
}

# Audacity's plug-in scanner, a second Audacity process, loads the enabled
# modules too, and mod-script-pipe then replaces the pipes the first process
# listens on with its own. So, as a user's first start would, a first run
# scans with the module off; the scripted run after it finds no new plug-in
# and starts no scanner.
write_config 0
start_audacity scan
echo "== first start: Audacity's scan for new plug-ins"
scanned=0
for _ in $(seq 1200); do
    windows="$(window_names)"
    if [ -s "$registry" ] && [[ "|$windows|" == *"|Audacity|"* ]] && [[ "$windows" != *Searching* ]]; then
        scanned=1
        break
    fi
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.1
done
# The verdict on plug-ins that failed comes as a window after the project's.
sleep 1
windows="$(window_names)"
echo "windows on the screen: $windows"
# Stopped (it does not end on SIGTERM), so that the second start runs alone:
# Audacity hands a second instance's files to the first and quits.
for pid in $(descendants "$audacity_pid"); do kill -KILL "$pid" 2>/dev/null || true; done
scan_status=0
wait "$audacity_pid" || scan_status=$?
audacity_pid=""
# Audacity 3.2.4's scanner process ("audacity --host") dies at its exit, in
# the destructors of Audacity's own libraries, whatever plug-in it checked
# (x42's darc too); that one is shown and let pass. Any other death fails.
if [ -s "$work_dir/scan.crashes" ]; then
    cat "$work_dir/scan.crashes"
    if grep -q "Ostrel" "$work_dir/scan.crashes" \
        || ! grep -q "^Core was generated by \`/usr/bin/audacity --host" "$work_dir/scan.crashes" \
        || ! grep -q "__run_exit_handlers" "$work_dir/scan.crashes"; then
        echo "FAIL: a process of Audacity's scan died (backtrace above)"
        exit 1
    fi
    echo "(Audacity's plug-in scanner died at exit, after reporting; its own fault, above)"
fi
if [ "$scanned" -ne 1 ]; then
    echo "FAIL: Audacity's first start did not finish its plug-in scan (exit status $scan_status)"
    exit 1
fi
# Audacity lists the plug-ins its scan rejected in a window "New Plugins"
# ("Incompatible plugin(s) found"); nothing but the project may be up.
if [ "$windows" != Audacity ]; then
    echo "  ^ failed: after its scan Audacity shows windows besides its project: $windows"
    failures=$((failures + 1))
fi
# The scan's verdict, as Audacity keeps it.
python3 "$config" check "$registry" "$plugin_uri" || failures=$((failures + 1))

input="$work_dir/tone.wav"
mono_input="$work_dir/tone-mono.wav"
python3 "$audio" signal "$input" "$rate"
python3 "$audio" signal "$mono_input" "$rate" mono
# What Audacity feeds the plug-in's two inputs from a mono track: the track,
# and silence.
python3 "$audio" pick "$mono_input" "$work_dir/tone-mono-as-stereo.wav" 0,z

lv2info "$plugin_uri" > "$work_dir/lv2info.txt" 2>&1 \
    || { cat "$work_dir/lv2info.txt"; echo "FAIL: lilv does not find $plugin_uri in $LV2_PATH"; exit 1; }
# Audacity's command for the effect: its name, words capitalised and joined.
command_name="$(sed -n 's/^\tName: *//p' "$work_dir/lv2info.txt" | head -n1 | python3 -c \
    'import sys; print("".join(w[:1].upper() + w[1:].lower() for w in sys.stdin.read().split()))')"

# name | input | channels exported | control port settings (or a factory preset) | render settings
heavy="input=6 threshold=-30 ratio=8 attack=1 release=60 autorelease=0 mojoon=0 autogain=1 mix=90 output=-3"
cases=(
    "defaults|$input|2|ports:|"
    "heavy|$input|2|ports:$heavy|$heavy"
    "heavy, bypassed|$input|2|ports:$heavy bypass=1|$heavy bypass=1"
    "heavy, mono file|$mono_input|1|ports:$heavy|$heavy"
    "preset Vocal Glue|$input|2|preset:Vocal Glue|preset:Vocal Glue"
)

# Audacity 3.2 takes an LV2 effect's control values from a preset only: the
# NAME=VALUE parameters of a scripted or macro command are dropped (its
# Effect::LoadSettingsFromString visits the effect's declared parameters, of
# which an LV2 effect has none, and never reaches LV2Effect::LoadSettings;
# with x42's darc, Input_Gain=10 comes out the same as the defaults). So each
# setting is a user preset, written where Audacity's "Save Preset" puts it,
# and applied by name; the factory presets are the plug-in's own.
plan="$work_dir/plan.txt"
echo "GetInfo: Type=Commands Format=Brief" > "$plan"
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name file channels effect _ <<< "$entry"
    n=$((n + 1))
    if [ "${effect%%:*}" = preset ]; then
        preset="Factory Preset:${effect#preset:}"
    else
        read -r -a settings <<< "${effect#ports:}"
        preset="User Preset:case$n"
        python3 "$config" user-preset "$registry" "$plugin_uri" "$config_dir/pluginsettings.cfg" "case$n" \
            "$(python3 "$audio" port-values audacity "${settings[@]}" < "$work_dir/lv2info.txt")"
    fi
    {
        echo "Import2: Filename=\"$file\""
        echo "SelectAll:"
        echo "$command_name: Use_Preset=\"$preset\""
        echo "SelectAll:"
        echo "Export2: Filename=\"$work_dir/export$n.wav\" NumChannels=$channels"
        echo "SelectAll:"
        echo "RemoveTracks:"
    } >> "$plan"
done
echo "Exit:" >> "$plan"

# The scripted run: the same configuration with the module on, and none of
# the first run's unsaved project left to recover.
rm -rf /var/tmp/audacity-*
write_config 1
start_audacity session
# Commands that come before the project window are lost: wait for it.
for _ in $(seq 600); do
    [[ "|$(window_names)|" == *"|Audacity|"* ]] && break
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.1
done

mkdir -p "$work_dir/replies"
echo "== second start: $(grep -c . "$plan") commands through mod-script-pipe"
if ! timeout 240 python3 "$pipe" "$plan" "$work_dir/replies"; then
    echo "windows on the screen: $(window_names)"
    # Hung or dead: say which, with the backtrace of a death and the log's end.
    if kill -0 "$audacity_pid" 2>/dev/null; then
        echo "Audacity is still running"
    else
        wait "$audacity_pid" 2>/dev/null || true
        cat "$work_dir/session.crashes"
    fi
    echo "---- the end of Audacity's log"
    tail -n 30 "$work_dir/session.log"
    exit 1
fi

# Quits by itself after "Exit:".
quit_status=124
for _ in $(seq 300); do
    if ! kill -0 "$audacity_pid" 2>/dev/null; then
        quit_status=0
        wait "$audacity_pid" || quit_status=$?
        audacity_pid=""
        break
    fi
    sleep 0.1
done
cat "$work_dir/session.crashes"
if [ "$quit_status" -ne 0 ] || [ -s "$work_dir/session.crashes" ]; then
    echo "windows on the screen: $(window_names)"
    echo "  ^ failed: Audacity did not quit cleanly (status $quit_status)"
    failures=$((failures + 1))
else
    echo "Audacity quit cleanly"
fi

if grep -q "\"$command_name\"" "$work_dir/replies/1.txt"; then
    echo "Audacity offers the command $command_name"
else
    echo "  ^ failed: Audacity's command list has no $command_name"
    failures=$((failures + 1))
fi

n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name file channels _ render_settings <<< "$entry"
    n=$((n + 1))
    sets=()
    reference="$file"
    compare_channels=()
    if [ "${render_settings%%:*}" = preset ]; then
        sets+=(--preset "${render_settings#preset:}")
    else
        for setting in $render_settings; do sets+=(--set "$setting"); done
    fi
    if [ "$channels" = 1 ]; then
        reference="$work_dir/tone-mono-as-stereo.wav"
        compare_channels=(0)
    fi
    check_against_render "$name" "$work_dir/export$n.wav" "$reference" "$audacity_latency_shift" \
                         "${compare_channels[@]}"
done

report_verdict "audacity test" checks
