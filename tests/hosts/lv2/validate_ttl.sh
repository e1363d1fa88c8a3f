#!/usr/bin/env bash
# Checks the plug-in's generated TTL against the LV2 schemas and the LV2
# extensions' own vocabularies (Debian's lv2-dev), as sord_validate does
# for the LV2 community's tools: every property defined, every object in its
# property's range, every subject in its domain.
#
# usage: validate_ttl.sh PATH/TO/Ostrel\ Compressor.lv2
set -euo pipefail
bundle="$1"

mapfile -t vocabularies < <(dpkg -L lv2-dev | grep -E '^/usr/lib/lv2/[^/]+\.lv2/[^/]+\.ttl$')
[ "${#vocabularies[@]}" -gt 0 ] || { echo "no LV2 vocabularies found (lv2-dev)" >&2; exit 1; }

report="$(sord_validate "${vocabularies[@]}" "$bundle"/*.ttl 2>&1)" && status=0 || status=$?
if [ "$status" -ne 0 ] || grep -q '^error' <<<"$report"; then
    echo "$report"
    exit 1
fi
echo "$report" | tail -n 1
