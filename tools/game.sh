#!/usr/bin/env bash
# Builds the game and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_TESTS=OFF -DTESS_BENCH=OFF
cmake --build "$build" --target tessaryne
mkdir -p run
cp "$build/app/tessaryne" run/
cd run
exec ./tessaryne "$@"
