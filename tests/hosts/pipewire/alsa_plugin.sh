# Sourced by tools/setup.sh and the PipeWire app test. PipeWire's ALSA
# plug-in comes from the pipewire-alsa package, but installing that package
# makes PipeWire the ALSA default of every program on the machine; so where it
# is not installed, the package is unpacked into the cache instead and the
# test names the plug-in in an ALSA configuration of its own.

# Prints the folder holding libasound_module_pcm_pipewire.so (installed, or
# unpacked for the PipeWire library of the installed version).
pipewire_alsa_plugin_dir() {
    local installed
    installed="$(dirname "$(dpkg -L pipewire-alsa 2>/dev/null | grep '/libasound_module_pcm_pipewire.so$' | head -n 1)")"
    if [ "$installed" != . ]; then
        echo "$installed"
        return 0
    fi
    local version
    version="$(dpkg-query -W -f='${Version}' libpipewire-0.3-0 2>/dev/null)" || return 1
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/pipewire-alsa-$version/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/alsa-lib"
}

# Unpacks pipewire-alsa into the cache unless the plug-in is already there.
fetch_pipewire_alsa_plugin() {
    local dir
    dir="$(pipewire_alsa_plugin_dir)"
    [ -f "$dir/libasound_module_pcm_pipewire.so" ] && return 0
    local root="${dir%/usr/lib/*}" version download
    version="${root##*/pipewire-alsa-}"
    download="$(mktemp -d)"
    (cd "$download" && apt-get download "pipewire-alsa=$version" > /dev/null 2>&1) \
        || { echo "setup: cannot download pipewire-alsa $version" >&2; rm -rf "$download"; return 1; }
    mkdir -p "$root"
    dpkg-deb -x "$download"/pipewire-alsa_*.deb "$root"
    rm -rf "$download"
    echo "setup: PipeWire's ALSA plug-in unpacked in $dir"
}
