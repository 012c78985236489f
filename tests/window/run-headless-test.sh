#!/usr/bin/env bash
# Runs the headless probe, a test process like every other, while an X server
# listens where the framework would connect: on the display DISPLAY names, and
# on :0, its choice when DISPLAY is unset, when a server already runs there.
# Connected, the probe would die with any test's server that stops beside it.
#   run-headless-test.sh PROBE
# Exit 77 (skipped) when no X server can be started here.
set -uo pipefail
probe="$1"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing: skipped"; exit 77; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/morvane-headless-XXXXXX")"
trap 'stop_xvfbs; rm -rf "$scratch"' EXIT

# A plain X client's view: shows that a server really answers there, so the
# probe's headless result means something.
answers() { DISPLAY="$1" xdotool getdisplaygeometry >/dev/null 2>&1; }

if ! start_xvfb "$scratch/own.log"; then
    echo "Xvfb did not start: skipped"; cat "$scratch/own.log"; exit 77
fi
own="$xvfb_display"
answers "$own" || { echo "FAIL: the server on $own does not answer"; exit 1; }

status=0
echo "== DISPLAY=$own, a live server"
DISPLAY="$own" "$probe" || status=1

# No server is started on :0 for this: a client elsewhere on the machine
# without DISPLAY would attach to it and die when it stops.
if answers :0; then
    echo "== DISPLAY unset, a live server on :0"
    env -u DISPLAY "$probe" || status=1
else
    echo "== DISPLAY unset: no server answers on :0, not checked"
fi
exit $status
