#!/bin/sh
# The whole model pipeline: data, circuits, training both models, export,
# fidelity measurement, plot and the CI clips.
#
#   tools/training/train.sh [MINUTES]
#
# MINUTES is the wall-clock budget of each training run (default 88); the two
# runs go in parallel, five single-threaded processes each.  Generated data,
# checkpoints and logs go to tools/training/work/.
set -eu
cd "$(dirname "$0")"
ROOT=$(cd ../.. && pwd)
MINUTES=${1:-88}
PY=/usr/bin/python3
mkdir -p work

$PY data.py

$PY train.py --kind soft --minutes "$MINUTES" > work/train_soft.log 2>&1 &
SOFT=$!
$PY train.py --kind hard --minutes "$MINUTES" > work/train_hard.log 2>&1 &
HARD=$!
wait $SOFT
wait $HARD

$PY export.py soft hard

# the C++ runner measures the exported files with the plug-in's own arithmetic
cmake -S "$ROOT" -B "$ROOT/build-training" -DCMAKE_BUILD_TYPE=Release > work/cmake.log
cmake --build "$ROOT/build-training" --target morvane-lstm -j4 > work/build.log
$PY evaluate.py
