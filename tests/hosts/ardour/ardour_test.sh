#!/usr/bin/env bash
# Runs a built plug-in in Ardour, headless, as a user would: a session with
# a stereo track holding a short test file, the plug-in inserted on it, its
# parameters set through Ardour's own controls, the master exported with
# Ardour's freewheel export. Each export must match ostrel-render on the same
# file and settings (per 50 ms window, within 0.1 dB) and line up with it
# sample for sample (Ardour compensates the plug-in's 3-sample latency).
# Ardour must show every parameter as set; the session is saved, closed and
# reopened in a new process, and the read-back and the export are repeated.
# At 48 kHz and at 44.1 kHz.
#
# The "mojo" stage wanders at random, seeded per instance from the clock
# (ostrel-render takes --seed, a plug-in instance cannot be seeded), so no
# two instances agree sample for sample while it is on. The main settings
# therefore have "Mojo On" off, which leaves the stage a fixed oversampler
# and DC blocker: those exports match the render to a few thousandths of a
# dB. One export per session turns the stage on at 15 %: there, renders with
# different seeds (and Ardour's exports) differ by up to about 0.04 dB per
# window, while the same settings with the stage off differ from them by
# about 0.17 dB, so the 0.1 dB comparison still tells a working stage from a
# dead or wrong one.
# (At 35 % the wander alone reaches 0.14 dB, too much for this tolerance.)
#
# usage: ardour_test.sh LV2|VST3 BUNDLE OSTREL_RENDER
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../host_crash.sh"
. "$here/../host_test.sh"
absolute_path() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
format=$1
bundle="$(absolute_path "$2")"
render="$(absolute_path "$3")"
helper="$here/ardour_session.py"

# Ardour's engine period, and ostrel-render's block size to match: the
# processor moves some of its smoothing once per block.
block=512
latency=3
# Set through Ardour's controls: every parameter away from its default.
main_settings=(input=3 threshold=-30 ratio=4 attack=2.5 release=120 autorelease=0
               mojo=35 mojoon=0 mix=80 output=-2 autogain=0 bypass=0)
mojo_settings=(mojo=15 mojoon=1)
bypass_settings=(bypass=1)
# What the factory preset "Vocal Glue" sets (every preset turns Auto Gain on
# and leaves Bypass alone).
preset_name="Vocal Glue"
preset_settings=(threshold=-18 ratio=2.5 attack=15 release=200 autorelease=1 mojo=20 mojoon=1
                 mix=100 input=0 output=0 autogain=1)
# Edits after choosing it (the mojo stage off, for an exact comparison).
preset_edits=(mojoon=0 threshold=-24 mix=70)

# Ardour's configuration, caches and recent-session list go to the throw-away home.
enter_scratch_home
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$work_dir/none"
# Only the plug-in under test, of its format, where Ardour looks; no other
# format's folders either, since Ardour loads every LADSPA and VST library it
# finds there to list it.
export LV2_PATH="$work_dir/none" VST3_PATH="$work_dir/none" LADSPA_PATH="$work_dir/none" \
       VST_PATH="$work_dir/none" LXVST_PATH="$work_dir/none"

# A 32-bit float WAV export at the session rate, no normalising, dither or
# silence trimming: the exported samples are the master's samples. Ardour's
# own 32-bit float broadcast-WAV format is all that; ours is it without the
# broadcast chunk, under an id of its own.
ardour_float_format="/usr/share/ardour7/export/BWAV 32float Export.format"
float_format="$XDG_CONFIG_HOME/ardour7/export/ostrel-float.format"
sed -e 's/name="BWAV 32float Export" id="[^"]*"/name="Ostrel float" id="7b0d8a5e-3c1f-4f0e-9b8e-0a11ce5e0002"/' \
    -e 's/name="BWF"/name="WAV"/' \
    -e 's/"broadcast-info" value="true"/"broadcast-info" value="false"/' \
    "$ardour_float_format" > "$float_format"
grep -q 'id="7b0d8a5e-3c1f-4f0e-9b8e-0a11ce5e0002"' "$float_format" \
    && grep -q '"sample-format" value="SF_Float"' "$float_format" \
    && grep -q '"broadcast-info" value="false"' "$float_format" \
    || { echo "FAIL: Ardour's '$ardour_float_format' is not the format this test expects"; exit 1; }
cat > "$XDG_CONFIG_HOME/ardour7/export/ostrel-float.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="7b0d8a5e-3c1f-4f0e-9b8e-0a11ce5e0001" name="Ostrel float">
  <ExportFormat id="7b0d8a5e-3c1f-4f0e-9b8e-0a11ce5e0002"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

echo "host: Ardour $(dpkg-query -W -f='${Version}' ardour 2>/dev/null || echo "(version unknown)")"

case "$format" in
    LV2)
        export LV2_PATH="$(dirname "$bundle")"
        plugin_id=urn:ostrel:compressor ;;
    VST3)
        export VST3_PATH="$(dirname "$bundle")"
        plugin_id="Ostrel Compressor"
        # Ardour's session tool reads VST3 plug-ins only from its scan cache;
        # its own scanner fills it, as the editor's plug-in manager does.
        LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$bundle" > "$work_dir/vst3-scan.log" 2>&1 \
            || { echo "FAIL: Ardour's VST3 scanner rejected $bundle"; cat "$work_dir/vst3-scan.log"; exit 1; } ;;
    *)
        echo "usage: ardour_test.sh LV2|VST3 BUNDLE OSTREL_RENDER" >&2
        exit 2 ;;
esac

# On a processor with AVX-512F, Ardour 7.3 mixes, scales and copies samples
# with routines that write up to 7 samples past a buffer's end when a short
# run starts 16 or 32 bytes off a 64-byte boundary (x86_functions_avx512f.cc,
# fixed in Ardour 8.5); the session tool then dies in malloc or free, with or
# without a plug-in. (Memcheck has no AVX-512, so it ran the AVX routines.)
# ARDOUR_FPU_FLAGS, Ardour's override of the features it detects, keeps it
# to those of this processor without AVX-512F.
if grep -qw avx512f /proc/cpuinfo; then
    fpu_flags=$((0x1 | 0x2 | 0x4 | 0x8))  # flush-to-zero, denormals-are-zero, SSE, SSE2
    grep -qw avx /proc/cpuinfo && fpu_flags=$((fpu_flags | 0x10))
    grep -qw fma /proc/cpuinfo && fpu_flags=$((fpu_flags | 0x40))
    export ARDOUR_FPU_FLAGS=$fpu_flags
fi

# run_plan NAME: runs $work_dir/NAME.plan in a fresh ardour7-lua process.
run_plan() {
    local name=$1
    mkdir -p "$work_dir/$name.run"
    if ! run_host "$work_dir/$name.run" "$work_dir/$name.log" \
            timeout 120 ardour7-lua "$here/session_plan.lua" "$work_dir/$name.plan" > "$work_dir/$name.crash"; then
        cat "$work_dir/$name.crash"
        echo "---- $name.log"
        grep -v "^\[ERROR\]: Ignored format" "$work_dir/$name.log" | tail -n 30
        echo "FAIL: Ardour session plan '$name' did not complete"
        return 1
    fi
}

# exported_file EXPORT_DIR: the one file Ardour exported into EXPORT_DIR.
exported_file() {
    local files=("$1"/*.wav)
    [ -f "${files[0]}" ] || { echo "FAIL: Ardour exported nothing into $(basename "$1")" >&2; return 1; }
    echo "${files[0]}"
}

# expect_export EXPORT_DIR WHAT SETTINGS...: Ardour's export must match
# ostrel-render on the same input and settings.
expect_export() {
    local dir=$1 what=$2
    shift 2
    local exported rendered="$dir.render.wav" sets=()
    exported="$(exported_file "$dir")" || return 1
    for setting in "$@"; do sets+=(--set "$setting"); done
    "$render" --align --block "$block" "${sets[@]}" "$input" "$rendered" > /dev/null
    echo -n "$what: "
    python3 "$helper" compare "$exported" "$rendered"
}

failures=0
# check NAME COMMAND...: runs one check and counts it when it fails, so that
# every check of the run reports.
check() {
    local name=$1
    shift
    if ! "$@"; then
        echo "  ^ failed: $name"
        failures=$((failures + 1))
    fi
}

# session_run RATE: the whole user story at one sample rate.
session_run() {
    local rate=$1
    local tag="$format-$rate" dir="$work_dir/$format-$rate"
    mkdir -p "$dir"
    input="$dir/tone.wav"
    python3 "$helper" signal "$input" "$dir/tone%L.wav" "$dir/tone%R.wav" "$rate" || return 1
    echo "== $format at $rate Hz"

    mkdir -p "$dir"/export-{main,mojo,bypass,disabled,enabled,preset,reopened,preset-reopened}
    printf '%s\n' "engine $rate $block" "create $dir/session $tag" track save close > "$work_dir/$tag-create.plan"
    run_plan "$tag-create" || return
    python3 "$helper" add-region "$dir/session/$tag.ardour" "$dir/tone%L.wav" "$dir/tone%R.wav" || return 1

    {
        echo "engine $rate $block"
        echo "load $dir/session $tag"
        echo "insert $format $plugin_id"
        echo "report $dir/inserted.report"
        python3 "$helper" set-lines "$format" "${main_settings[@]}"
        echo "report $dir/set.report"
        echo "export $dir/export-main"
        python3 "$helper" set-lines "$format" "${mojo_settings[@]}"
        echo "export $dir/export-mojo"
        python3 "$helper" set-lines "$format" "${main_settings[@]}" "${bypass_settings[@]}"
        echo "export $dir/export-bypass"
        python3 "$helper" set-lines "$format" "${main_settings[@]}"
        echo disable
        echo "export $dir/export-disabled"
        echo enable
        echo "export $dir/export-enabled"
        echo save
        echo close
    } > "$work_dir/$tag-use.plan" || return 1
    run_plan "$tag-use" || return
    check "$tag: defaults shown after insert" python3 "$helper" check-report "$dir/inserted.report" "$format" "$latency"
    check "$tag: values shown after setting" python3 "$helper" check-report "$dir/set.report" "$format" "$latency" "${main_settings[@]}"
    check "$tag: export" expect_export "$dir/export-main" "export" "${main_settings[@]}"
    check "$tag: export with mojo" expect_export "$dir/export-mojo" "export, mojo on" "${main_settings[@]}" "${mojo_settings[@]}"
    check "$tag: export bypassed" expect_export "$dir/export-bypass" "export, bypassed" "${main_settings[@]}" "${bypass_settings[@]}"
    # Switched off in Ardour's mixer, the plug-in bypasses itself as its own
    # Bypass does (Ardour drives the VST3's bypass parameter and the LV2's
    # lv2:enabled port); switched on again, it compresses as before.
    check "$tag: export disabled in the mixer" expect_export "$dir/export-disabled" "export, disabled" "${main_settings[@]}" "${bypass_settings[@]}"
    check "$tag: export enabled again" expect_export "$dir/export-enabled" "export, enabled again" "${main_settings[@]}"

    printf '%s\n' "engine $rate $block" "load $dir/session $tag" "report $dir/reopened.report" \
        "export $dir/export-reopened" close > "$work_dir/$tag-reopen.plan"
    run_plan "$tag-reopen" || return
    check "$tag: values shown after reopening" python3 "$helper" check-report "$dir/reopened.report" "$format" "$latency" "${main_settings[@]}"
    check "$tag: export after reopening" expect_export "$dir/export-reopened" "export, reopened" "${main_settings[@]}"

    # A factory preset chosen in Ardour: its values shown, its sound exported
    # (with the mojo stage off again, for an exact comparison), then edited
    # and saved: reopened, the edits must hold, not the preset again. In a
    # session of its own: the automatic gain's memory of earlier audio holds
    # through silence and Ardour does not prepare a plug-in afresh for an
    # export, so only an export that is the instance's first audio is
    # comparable with a render whatever came before.
    {
        echo "engine $rate $block"
        echo "load $dir/session $tag"
        echo "preset $preset_name"
        echo "report $dir/preset.report"
        python3 "$helper" set-lines "$format" "${preset_edits[@]}"
        echo "export $dir/export-preset"
        echo save
        echo close
    } > "$work_dir/$tag-preset.plan" || return 1
    run_plan "$tag-preset" || return
    check "$tag: values shown after choosing a preset" python3 "$helper" check-report "$dir/preset.report" "$format" "$latency" "${preset_settings[@]}"
    check "$tag: export of the edited preset" expect_export "$dir/export-preset" "export, preset" "${preset_settings[@]}" "${preset_edits[@]}"

    printf '%s\n' "engine $rate $block" "load $dir/session $tag" "report $dir/preset-reopened.report" \
        "export $dir/export-preset-reopened" close > "$work_dir/$tag-preset-reopen.plan"
    run_plan "$tag-preset-reopen" || return
    check "$tag: edits to a preset shown after reopening" python3 "$helper" check-report "$dir/preset-reopened.report" "$format" "$latency" "${preset_settings[@]}" "${preset_edits[@]}"
    check "$tag: export of the edited preset after reopening" expect_export "$dir/export-preset-reopened" "export, edited preset reopened" "${preset_settings[@]}" "${preset_edits[@]}"
}

for rate in 48000 44100; do
    session_run "$rate" || failures=$((failures + 1))
done

report_verdict "ardour test, $format" checks
