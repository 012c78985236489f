#!/usr/bin/env bash
# Builds the loadJson fuzzer with clang/libFuzzer and runs it.
#
#   tests/fuzz/run-fuzz.sh [SECONDS]     (default 60)
#
# The build goes to build-fuzz/ under the repository, or to $FUZZ_BUILD_DIR.
# Exits non-zero when the fuzzer finds a crash, leak, undefined behaviour or
# a changed set after a failed load; exits 0 with a message when clang or
# libFuzzer is missing.
set -euo pipefail

seconds="${1:-60}"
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
cmake --build "$build" --target morvane-fuzz-loadjson -j "${FUZZ_JOBS:-6}"

fuzzer="$build/tests/fuzz/morvane-fuzz-loadjson"
corpus="$build/fuzz-corpus/loadjson"
artifacts="$build/fuzz-artifacts/loadjson"
mkdir -p "$corpus" "$artifacts"

echo "run-fuzz.sh: fuzzing loadJson for $seconds s (new inputs in $corpus, findings in $artifacts)"
# New inputs go to the first (work) directory; the committed seeds stay as
# they are. max_len fits a full model file (about 155 KB).
status=0
"$fuzzer" "$corpus" "$root/tests/fuzz/corpus" \
    -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=2048 -timeout=30 \
    -dict="$root/tests/fuzz/loadjson.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 || status=$?

if [ "$status" -ne 0 ]; then
    echo "run-fuzz.sh: the fuzzer failed (exit $status); see $artifacts" >&2
    exit "$status"
fi
echo "run-fuzz.sh: no failures in $seconds s"
