#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test the
# project, and builds JUCE 8 from Debian's own source package, with the patch
# series in framework/patches applied in order, into the private prefix that
# framework/juce-prefix.sh names.
set -euo pipefail

framework="$(cd "$(dirname "$0")/../framework" && pwd)"
JUCE_VERSION="$("$framework/juce-prefix.sh" --version)"
PREFIX="$("$framework/juce-prefix.sh")"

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
  jackd2 jalv ardour audacity ecasound gdb iproute2
  pipewire pipewire-jack wireplumber dbus-daemon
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

source "$framework/../tests/hosts/pipewire/alsa_plugin.sh"
fetch_pipewire_alsa_plugin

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
# Every change to the framework is a patch of the series (each says why).
for p in "$framework"/patches/*.patch; do
  echo "setup: applying $(basename "$p")"
  (cd "$src" && patch -p1 --forward --quiet < "$p")
done

cmake -S "$src" -B "$work/build" -G Ninja -DJUCE_BUILD_EXTRAS=OFF -DJUCE_BUILD_EXAMPLES=OFF \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
cmake --build "$work/build" -j2
rm -rf "$PREFIX"
cmake --install "$work/build" >/dev/null
touch "$PREFIX/.complete"
echo "setup: JUCE installed in $PREFIX"
