#!/usr/bin/env bash
# Sets up, builds and runs every test: the Release build, the same suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and a bounded fuzz run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash tools/setup.sh

ctest_args=(--output-on-failure -j "${MORVANE_TEST_JOBS:-$(nproc)}" --timeout 900)

echo "== Release build"
bash tools/build.sh build/release
ctest --test-dir build/release "${ctest_args[@]}"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash tools/build.sh build/asan -DMORVANE_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$root/tests/sanitizers/lsan.supp":print_suppressions=0 \
    ctest --test-dir build/asan "${ctest_args[@]}"

echo "== ThreadSanitizer build: the state chunk and parameter changes off the message thread"
bash tools/build.sh build/tsan -DMORVANE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    --target processor_test --target presets_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    build/tsan/tests/processor/processor_test --gtest_filter='StateChunk.*:ModelSwitch.InstancesComingAndGoing*'
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    build/tsan/tests/presets/presets_test --gtest_filter='PresetThreads.*:RestoreWhileOpen.*'

if [ -x tests/fuzz/run-fuzz.sh ] || [ -f tests/fuzz/run-fuzz.sh ]; then
    echo "== Fuzzing the model loader and the state chunk"
    FUZZ_BUILD_DIR="$root/build/fuzz" bash tests/fuzz/run-fuzz.sh "${MORVANE_FUZZ_SECONDS:-30}"
fi

echo "== all tests passed"
