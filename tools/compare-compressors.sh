#!/usr/bin/env bash
# CPU cost of Ostrel Compressor's LV2 against the open compressors Debian
# ships, on the same 100 s stereo 48 kHz programme in 512-sample blocks, each
# at its defaults and at threshold -30 dB, ratio 8. Prints a table with each
# plug-in's cost as a multiple of ours at the same setting.
#
# usage: tools/compare-compressors.sh [build folder] [repeats] [sweep]
#   build folder  where ostrel-lv2bench and the LV2 bundle are built (default build)
#   repeats       runs per plug-in and setting; the fastest counts (default 3)
#   sweep         instead, every plug-in at both settings in blocks of 16 to
#                 4096 frames: a table per setting of CPU seconds per 100 s
#                 and each plug-in's cost as a multiple of x42 darc's
#
# Needs the peers' Debian packages calf-plugins, lsp-plugins-lv2, x42-plugins
# and zam-plugins; installs them with apt-get (as root, or with sudo) when
# they are missing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
repeats="${2:-3}"
mode="${3:-table}"
[[ "$build" = /* ]] || build="$root/$build"
bench="$build/tools/lv2bench/ostrel-lv2bench"
bundle="$build/OstrelCompressor_artefacts/Release/LV2/Ostrel Compressor.lv2"

if [ ! -x "$bench" ] || [ ! -d "$bundle" ]; then
  echo "compare-compressors: build ostrel-lv2bench and OstrelCompressor_LV2 in $build first" >&2
  echo "  cmake --build $build --target ostrel-lv2bench OstrelCompressor_LV2 -j2" >&2
  exit 1
fi

peers=(calf-plugins lsp-plugins-lv2 x42-plugins zam-plugins)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "compare-compressors: installing ${missing[*]}" >&2
  $SUDO apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

# -30 dB as a linear gain, for the plug-ins whose threshold is one.
minus30="0.0316228"

# name | URI | settings for the heavy run (our own also turns mojo, mix and
# automatic gain and release fully on). x42's Ratio is the fraction of the
# level above the threshold that is taken away: 1 - 1/8 for 8:1.
plugins=(
  "Ostrel Compressor|urn:ostrel:compressor|threshold=-30 ratio=8 mojo=100 mojoon=1 mix=100 autogain=1 autorelease=1"
  "Calf Compressor|http://calf.sourceforge.net/plugins/Compressor|threshold=$minus30 ratio=8"
  "LSP Compressor Stereo|http://lsp-plug.in/plugins/lv2/compressor_stereo|al=$minus30 cr=8"
  "x42 darc stereo|http://gareus.org/oss/lv2/darc#stereo|threshold=-30 Ratio=0.875"
  "ZamCompX2|urn:zamaudio:ZamCompX2|thr=-30 rat=8"
)

log="$(mktemp)"
trap 'rm -f "$log"' EXIT

measure() # uri, settings... -> "cpu_seconds level_change_db"; $block sets the block length
{
  local uri="$1"
  shift
  local args=()
  for setting in "$@"; do args+=(--set "$setting"); done
  # No display: a plug-in that opens one has nothing to show here, and a
  # display that goes away mid-run would end the measurement.
  if ! env -u DISPLAY "$bench" --bundle "$bundle" --block "${block:-512}" --repeat "$repeats" "${args[@]}" "$uri" 2>"$log"; then
    echo "compare-compressors: measuring $uri failed:" >&2
    cat "$log" >&2
    exit 1
  fi
}

ours="Ostrel Compressor"

if [ "$mode" = sweep ]; then
  sizes=(16 32 64 128 256 512 1024 4096)
  x42="x42 darc stereo"
  declare -A swept
  for block in "${sizes[@]}"; do
    echo "compare-compressors: blocks of $block" >&2
    for entry in "${plugins[@]}"; do
      IFS='|' read -r name uri heavy <<<"$entry"
      result="$(measure "$uri")"
      read -r swept["$name/defaults/$block"] _ <<<"$result"
      # shellcheck disable=SC2086 # the settings are words on purpose
      result="$(measure "$uri" $heavy)"
      read -r swept["$name/heavy/$block"] _ <<<"$result"
    done
  done

  for setting in defaults heavy; do
    title="at their defaults"
    [ "$setting" = heavy ] && title="at -30 dB, 8:1 (ours also with mojo, mix, automatic gain and release fully on)"
    printf '\nCPU seconds per 100 s of stereo 48 kHz audio, %s (fastest of %s runs); x x42: the cost over x42 darc'"'"'s\n\n' \
           "$title" "$repeats"
    header="| block |"
    rule="|---|"
    for entry in "${plugins[@]}"; do
      IFS='|' read -r name _ _ <<<"$entry"
      header+=" $name | x x42 |"
      rule+="---|---|"
    done
    echo "$header"
    echo "$rule"
    for block in "${sizes[@]}"; do
      row="| $block |"
      for entry in "${plugins[@]}"; do
        IFS='|' read -r name _ _ <<<"$entry"
        row+="$(awk -v c="${swept[$name/$setting/$block]}" -v x="${swept[$x42/$setting/$block]}" \
                    'BEGIN { printf " %.3f | %.2f |", c, c / x }')"
      done
      echo "$row"
    done
  done

  # The targets: at the defaults no dearer than x42 darc at any block length;
  # at the heavy setting no more than 1.2 x x42 darc in 512-frame blocks.
  echo
  for block in "${sizes[@]}"; do
    awk -v b="$block" -v o="${swept[$ours/defaults/$block]}" -v x="${swept[$x42/defaults/$block]}" \
        'BEGIN { printf "defaults, %4d frames: ours %.2f x x42 darc (target at most 1.00): %s\n", b, o / x, o <= x ? "met" : "not met" }'
  done
  awk -v o="${swept[$ours/heavy/512]}" -v x="${swept[$x42/heavy/512]}" \
      'BEGIN { printf "heavy, 512 frames: ours %.2f x x42 darc (target at most 1.20): %s\n", o / x, o <= 1.2 * x ? "met" : "not met" }'
  exit 0
fi

declare -A cost level
for entry in "${plugins[@]}"; do
  IFS='|' read -r name uri heavy <<<"$entry"
  echo "compare-compressors: measuring $name" >&2
  result="$(measure "$uri")"
  read -r cost["$name/defaults"] level["$name/defaults"] <<<"$result"
  # shellcheck disable=SC2086 # the settings are words on purpose
  result="$(measure "$uri" $heavy)"
  read -r cost["$name/heavy"] level["$name/heavy"] <<<"$result"
done

printf '\nCPU seconds for 100 s of stereo 48 kHz audio in 512-sample blocks (fastest of %s runs)\n\n' "$repeats"
printf '| %-22s | %-10s | %-8s | %-8s | %-10s | %-8s | %-8s |\n' \
       "plug-in" "defaults" "x ours" "level dB" "-30 dB 8:1" "x ours" "level dB"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "------------------------" "------------" "----------" "----------" \
       "------------" "----------" "----------"
for entry in "${plugins[@]}"; do
  IFS='|' read -r name _ _ <<<"$entry"
  awk -v name="$name" -v d="${cost[$name/defaults]}" -v h="${cost[$name/heavy]}" \
      -v od="${cost[$ours/defaults]}" -v oh="${cost[$ours/heavy]}" \
      -v ld="${level[$name/defaults]}" -v lh="${level[$name/heavy]}" \
      'BEGIN { printf "| %-22s | %10.3f | %8.2f | %8.1f | %10.3f | %8.2f | %8.1f |\n", name, d, d / od, ld, h, h / oh, lh }'
done

# The target: ours at its heavy setting no dearer than the median peer at theirs.
peerCosts=()
for entry in "${plugins[@]:1}"; do
  IFS='|' read -r name _ _ <<<"$entry"
  peerCosts+=("${cost[$name/heavy]}")
done
printf '%s\n' "${peerCosts[@]}" | sort -g | awk -v ours="${cost[$ours/heavy]}" '
  { v[NR] = $1 }
  END {
    median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "\nmedian peer at -30 dB 8:1: %.3f s; ours: %.3f s (%.2f x the median)\n", median, ours, ours / median
  }'
echo "level dB: output RMS relative to the input's over the whole programme (make-up gains differ)."
