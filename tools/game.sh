#!/usr/bin/env bash
# Builds the game and runs its main job: a dedicated server (-autoserve) unless other
# arguments are given. Ctrl-C (SIGINT) or SIGTERM shuts it down in order.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_TESTS=OFF -DTESS_BENCH=OFF
cmake --build "$build" --target tessaryne
mkdir -p run
cp "$build/app/tessaryne" run/
# The game's root is the executable's folder, and its "\data" is the sample data set.
rm -rf run/data run/mods
cp -r sample/data run/data
# The sample mods, which "ModsSet.txt" in run/ enables by their folder names.
cp -r sample/mods run/mods
cd run
[ $# -eq 0 ] && set -- -autoserve
exec ./tessaryne "$@"
