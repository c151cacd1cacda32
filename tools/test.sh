#!/usr/bin/env bash
# Builds everything with the sanitizers on and runs every test, as CI does.
#   --dev  a developer's build in build/dev without unity batches: changing one file recompiles
#          that file alone, and ccache serves the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/test
unity=ON
case "${1:-}" in
"") ;;
--dev)
    build=build/dev
    unity=OFF
    ;;
*)
    echo "usage: $0 [--dev]" >&2
    exit 2
    ;;
esac
./tools/deps.sh
./tools/format_check.sh
./tools/check_layers.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESS_SANITIZE=ON -DTESS_UNITY="$unity" \
      -DTESS_WERROR=ON -DTESS_TESTS=ON -DTESS_BENCH=ON
cmake --build "$build"
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs"
# Every reader of outside input, briefly under libFuzzer (clang, its own build folder).
./tools/fuzz.sh
