#!/usr/bin/env bash
# Builds everything with the sanitizers on and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
./tools/check_layers.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESS_SANITIZE=ON -DTESS_UNITY=ON \
      -DTESS_WERROR=ON -DTESS_TESTS=ON -DTESS_BENCH=ON
cmake --build "$build"
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs"
# Every reader of outside input, briefly under libFuzzer (clang, its own build folder).
./tools/fuzz.sh
