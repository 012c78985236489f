#!/usr/bin/env bash
# Sets up, builds the plug-ins and runs the main job: renders the demo guitar
# clip through the plug-in with the offline host, once with the soft model and
# once with Boost, at several Drive settings with Link's rule (Output = -Drive),
# and says where the renders and the plug-in builds are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash tools/setup.sh
bash tools/build.sh build/release

out="$root/build/demo"
mkdir -p "$out"
clip="$root/tools/demo/guitar-clip.wav"
render="$root/build/release/tools/render/morvane-render"

echo
echo "Demo renders of $clip:"
for boost in 0 1; do
    model=$([ "$boost" = 1 ] && echo hard || echo soft)
    for drive in -36 -24 -12 0; do
        output=$(( -drive ))
        file="$out/guitar-${model}-drive${drive}.wav"
        # The processor reports its model-file deletions on stderr; show it only on failure.
        "$render" "$clip" "$file" \
            --set boostButton=$boost --set driveKnob=$drive --set outputKnob=$output 2> "$out/render.log" \
            || { cat "$out/render.log"; exit 1; }
        echo "  $file"
    done
done

artefacts="$root/build/release/Morvane_artefacts/Release"
echo
echo "VST3:       $artefacts/VST3/Morvane.vst3"
echo "LV2:        $artefacts/LV2/Morvane.lv2"
echo "Standalone: $artefacts/Standalone/Morvane"
