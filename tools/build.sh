#!/usr/bin/env bash
# Configures and builds one build tree:
#   tools/build.sh DIR [cmake args...] [--target T ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
mkdir -p "$dir"
jobs="${MORVANE_JOBS:-$(nproc)}"
configure=() targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then targets+=(--target "$2"); shift 2; else configure+=("$1"); shift; fi
done
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${configure[@]}" > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs" "${targets[@]}"
