#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test the
# project, and builds JUCE 8 from Debian's own source package, with our patches
# in tools/juce-patches applied, into a private prefix outside the checkout. The
# prefix is named after the patch set (cmake/Juce.cmake finds it the same way),
# so a changed patch set gets a prefix of its own and one other checkouts are
# still using is left alone.
set -euo pipefail

JUCE_VERSION=8.0.6
patch_dir="$(cd "$(dirname "$0")" && pwd)/juce-patches"
patch_hash="$(export LC_ALL=C; cd "$patch_dir" && for p in *.patch; do sha256sum < "$p" | cut -c1-64; done | sha256sum | cut -c1-12)"
PREFIX="${OSTREL_JUCE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/juce-$JUCE_VERSION-$patch_hash}"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  g++ make cmake ninja-build pkgconf dpkg-dev xz-utils ca-certificates ccache
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
  libxcomposite-dev libxcursor-dev libxinerama-dev libxrandr-dev libxrender-dev
  libgl-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  fonts-dejavu-core xvfb xauth xdotool imagemagick python3
  libgtest-dev libgmock-dev libbenchmark-dev liblilv-dev lv2-dev sordi
  clang libclang-rt-14-dev
  jackd2 jalv
  lilv-utils desktop-file-utils appstream help2man man-db file lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ -f "$PREFIX/.complete" ]; then
  echo "setup: JUCE $JUCE_VERSION already in $PREFIX"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Read the mirror the system's own apt sources use for the release itself.
. /etc/os-release
mirror="$(apt-cache policy | awk -v suite="$VERSION_CODENAME/main" '$3 == suite { print $2; exit }')"
[ -n "$mirror" ] || { echo "setup: cannot find the Debian mirror for $VERSION_CODENAME in the apt sources" >&2; exit 1; }

mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$work/apt/sources.list"
aptopts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache")
apt-get "${aptopts[@]}" update >/dev/null

revision="$(apt-cache "${aptopts[@]}" showsrc juce 2>/dev/null \
            | awk '/^Version:/{print $2}' | grep -E "^$JUCE_VERSION\+ds-" | sort -V | tail -n1)"
if [ -z "$revision" ]; then
  echo "setup: the mirror offers no JUCE $JUCE_VERSION source package (found: $(apt-cache "${aptopts[@]}" showsrc juce 2>/dev/null | awk '/^Version:/{print $2}' | tr '\n' ' '))" >&2
  exit 1
fi
echo "setup: building JUCE from Debian source juce=$revision"
(cd "$work" && apt-get "${aptopts[@]}" source --download-only "juce=$revision" >/dev/null \
   && dpkg-source -x juce_*.dsc src >/dev/null)

src="$work/src"
# Debian hard-codes its module folder (the 7.x tree on Debian 12): undo it.
(cd "$src" && patch -R -p1 < debian/patches/debian_cmake.patch >/dev/null)
# Our fixes to the framework's plug-in wrappers (each patch says why).
for p in "$patch_dir"/*.patch; do
  echo "setup: applying $(basename "$p")"
  (cd "$src" && patch -p1 --forward --quiet < "$p")
done
# Drop the LV2 URI check that rejects every URI when the macro is set later.
python3 - "$src/modules/juce_audio_plugin_client/detail/juce_CheckSettingMacros.h" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, newline="").read()
new = re.sub(r"#if JucePlugin_Build_LV2 && ! defined \(JucePlugin_LV2URI\).*?#endif\r?\n", "", text, count=1, flags=re.S)
if new == text:
    sys.exit("setup: LV2 URI check not found in " + path)
open(path, "w", newline="").write(new)
PY

cmake -S "$src" -B "$work/build" -G Ninja -DJUCE_BUILD_EXTRAS=OFF -DJUCE_BUILD_EXAMPLES=OFF \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
cmake --build "$work/build" -j2
rm -rf "$PREFIX"
cmake --install "$work/build" >/dev/null
touch "$PREFIX/.complete"
echo "setup: JUCE installed in $PREFIX"
