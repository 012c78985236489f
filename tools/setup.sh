#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the tools need.
# Idempotent and non-interactive; run as root (or with sudo available).
set -euo pipefail

packages=(
    # build
    build-essential cmake pkg-config git
    juce-modules-source juce-tools
    nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    # what JUCE's modules link on Linux
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
    libxrandr-dev libxrender-dev libpng-dev libjpeg-dev lv2-dev
    # the editor test in a real window: a virtual X server and X input events
    xvfb xdotool
    # fuzzing (libFuzzer and the sanitizer runtimes)
    clang libclang-rt-14-dev
    # model training, training data, artwork
    python3 python3-numpy python3-scipy python3-matplotlib python3-torch
    fluidsynth fluid-soundfont-gm
    python3-cairo python3-pil python3-fonttools
    fonts-lato fonts-roboto-unhinted fonts-dejavu-core fonts-urw-base35 fonts-dseg fonts-comfortaa
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
