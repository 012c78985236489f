#!/usr/bin/env bash
# Starts a private Xvfb, runs the window host against it, and stops it again.
#   run-window-test.sh HOST BUNDLE.vst3 SCREENSHOT.png [CLIP.wav]
# Exit 77 (skipped) when no X server can be started here.
set -uo pipefail
host="$1"; bundle="$2"; screenshot="$3"; clip="${4:-}"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing: skipped"; exit 77; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/morvane-window-XXXXXX")"
cleanup() {
    stop_xvfbs
    rm -rf "$scratch"
}
trap cleanup EXIT

# The plug-in writes model files and presets into Documents and its scale
# into the settings file: all of it stays in the scratch folder.
mkdir -p "$scratch/home/Documents" "$scratch/settings"
export HOME="$scratch/home" MORVANE_SETTINGS_FOLDER="$scratch/settings"
unset XDG_CONFIG_HOME

if ! start_xvfb "$scratch/xvfb.log" -screen 0 1920x1080x24 -noreset; then
    echo "Xvfb did not start: skipped"; cat "$scratch/xvfb.log"; exit 77
fi
export DISPLAY="$xvfb_display"
echo "Xvfb on $DISPLAY"

"$host" "$bundle" "$screenshot" ${clip:+"$clip"}
status=$?
[ -f "$scratch/settings/Morvane.settings" ] && { echo "settings file:"; cat "$scratch/settings/Morvane.settings"; }
exit $status
