#!/usr/bin/env bash
# Prints the private prefix that holds JUCE built with the patches in
# framework/patches: named after the framework's version and a hash of the
# patch series, so a changed series gets a prefix of its own and one that
# other checkouts still use is left alone. tools/setup.sh builds into it and
# cmake/Juce.cmake finds it; OSTREL_JUCE_PREFIX overrides it.
#   framework/juce-prefix.sh            the prefix
#   framework/juce-prefix.sh --version  the framework's version
set -euo pipefail
version=8.0.6
if [ "${1:-}" = --version ]; then
  echo "$version"
  exit 0
fi
if [ -n "${OSTREL_JUCE_PREFIX:-}" ]; then
  echo "$OSTREL_JUCE_PREFIX"
  exit 0
fi
hash="$(export LC_ALL=C; cd "$(dirname "$0")/patches" && cat -- *.patch | sha256sum | cut -c1-12)"
echo "${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/juce-$version-$hash"
