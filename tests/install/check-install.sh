#!/usr/bin/env bash
# Installs into a scratch prefix and checks that the VST3 and LV2 bundles land
# in PREFIX/.vst3 and PREFIX/.lv2 with their binaries.
#   check-install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake="$1"; build="$2"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/morvane-install-XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" --component plugins > "$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

status=0
for f in .vst3/Morvane.vst3/Contents/x86_64-linux/Morvane.so .lv2/Morvane.lv2/manifest.ttl .lv2/Morvane.lv2/libMorvane.so; do
    if [ -f "$prefix/$f" ]; then echo "ok   $f"; else echo "FAIL $f missing"; status=1; fi
done
[ -x "$prefix/.vst3/Morvane.vst3/Contents/x86_64-linux/Morvane.so" ] || { echo "FAIL the VST3 binary lost its permissions"; status=1; }
exit $status
