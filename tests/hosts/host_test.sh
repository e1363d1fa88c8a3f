# Sourced by the host tests: the pieces they share.
#
#   enter_scratch_home    makes work_dir, a throw-away folder removed when the
#                         test ends, and puts the host's home, configuration and
#                         caches in it, with no display
#   check_against_render NAME HOST_OUTPUT INPUT SHIFT [COMPARE OPTION...]
#                         renders INPUT with $render in blocks of $block and the
#                         options in the array sets, and compares HOST_OUTPUT
#                         with it per window ($audio compare); counts a
#                         mismatch in the test's failures
#   report_verdict LABEL WHAT
#                         the test's last line ("LABEL: PASS", or FAIL with the
#                         number of failed WHAT), and its exit status

enter_scratch_home() {
    work_dir="$(mktemp -d)"
    trap 'status=$?; rm -rf "$work_dir"; exit "$status"' EXIT
    trap 'exit 130' INT TERM

    # Nothing of the user's setup leaks in, and nothing of ours out.
    export HOME="$work_dir/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    # No display: the plug-ins' framework opens ":0.0" when DISPLAY is unset,
    # and would run on whatever X server another program keeps there; a name
    # that cannot be opened keeps them off any, as on a machine without one.
    export DISPLAY=":"
    unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    mkdir -p "$HOME"
}

check_against_render() {
    local name=$1 host_output=$2 input=$3 shift_samples=$4
    shift 4
    local rendered="${host_output%.wav}.render.wav"
    "$render" --align --block "$block" "${sets[@]}" "$input" "$rendered" > /dev/null
    echo -n "$name: "
    python3 "$audio" compare "$host_output" "$rendered" "$shift_samples" "$@" \
        || { echo "  ^ failed: $name"; failures=$((failures + 1)); }
}

report_verdict() {
    local label=$1 what=$2
    if [ "$failures" -ne 0 ]; then
        echo "$label: FAIL ($failures failed $what)"
        exit 1
    fi
    echo "$label: PASS"
}
