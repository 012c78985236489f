#!/usr/bin/env bash
# Sets up, builds the plug-ins and runs the main job: renders a demo signal
# through the plug-in with the offline host and says where everything is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash tools/setup.sh
bash tools/build.sh build/release

out="$root/build/demo"
mkdir -p "$out"
python3 tools/demo/make-test-signal.py "$out/test-signal.wav"
render="$root/build/release/tools/render/morvane-render"
"$render" "$out/test-signal.wav" "$out/test-signal-processed.wav"

artefacts="$root/build/release/Morvane_artefacts/Release"
echo
echo "Rendered:   $out/test-signal-processed.wav (from $out/test-signal.wav)"
echo "VST3:       $artefacts/VST3/Morvane.vst3"
echo "LV2:        $artefacts/LV2/Morvane.lv2"
echo "Standalone: $artefacts/Standalone/Morvane"
