#!/usr/bin/env bash
# Builds the fuzzers with clang/libFuzzer and runs each in turn: the model
# file loader (loadJson) and the state chunk (setStateInformation).
#
#   tests/fuzz/run-fuzz.sh [SECONDS]     (per fuzzer, default 30)
#
# The build goes to build-fuzz/ under the repository, or to $FUZZ_BUILD_DIR.
# Exits non-zero when a fuzzer finds a crash, hang, leak, undefined behaviour
# or a broken promise (a changed set after a failed load, a changed state
# after a refused chunk, a non-finite parameter); exits 0 with a message when
# clang or libFuzzer is missing.
set -euo pipefail

seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "run-fuzz.sh: SECONDS must be a positive whole number, not '$seconds'" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cxx="${FUZZ_CXX:-clang++}"
cc="${FUZZ_CC:-clang}"

if ! command -v "$cxx" >/dev/null 2>&1 || ! command -v "$cc" >/dev/null 2>&1; then
    echo "run-fuzz.sh: $cxx / $cc not found, fuzzing skipped"
    exit 0
fi

probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
    echo "run-fuzz.sh: $cxx cannot build a libFuzzer target (libFuzzer or sanitizer runtimes missing), fuzzing skipped"
    exit 0
fi

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DMORVANE_FUZZ=ON >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; echo "run-fuzz.sh: configure failed" >&2; exit 1; }
cmake --build "$build" --target morvane-fuzz-loadjson morvane-fuzz-state -j "${FUZZ_JOBS:-6}"

# fuzz NAME WHAT SEEDS DICT MAX_LEN
fuzz() {
    local name="$1" what="$2" seeds="$3" dict="$4" max_len="$5"
    local corpus="$build/fuzz-corpus/$name" artifacts="$build/fuzz-artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    echo "run-fuzz.sh: fuzzing $what for $seconds s (new inputs in $corpus, findings in $artifacts)"
    # New inputs go to the first (work) directory; the committed seeds stay as they are.
    local status=0
    "$build/tests/fuzz/morvane-fuzz-$name" "$corpus" "$seeds" \
        -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=30 \
        -dict="$dict" -artifact_prefix="$artifacts/" -print_final_stats=1 || status=$?
    if [ "$status" -ne 0 ]; then
        echo "run-fuzz.sh: the $what fuzzer failed (exit $status); see $artifacts" >&2
        exit "$status"
    fi
}

# max_len fits a full model file (about 155 KB), and chunks well past the
# largest a state can be (64 KB).
fuzz loadjson loadJson "$root/tests/fuzz/corpus" "$root/tests/fuzz/loadjson.dict" 262144
fuzz state setStateInformation "$root/tests/fuzz/corpus-state" "$root/tests/fuzz/state.dict" 131072

echo "run-fuzz.sh: no failures in $seconds s per fuzzer"
