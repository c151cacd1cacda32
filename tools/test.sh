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
# phase <name> <command...>: runs the command and prints its wall and CPU seconds, so a slow run
# shows where its time went.
phase() {
    local TIMEFORMAT="phase $1: %1R s wall, %1U s user + %1S s sys"
    shift
    time "$@"
}
phase deps ./tools/deps.sh
phase format ./tools/format_check.sh
phase layers ./tools/check_layers.sh
phase configure cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESS_SANITIZE=ON \
      -DTESS_UNITY="$unity" -DTESS_WERROR=ON -DTESS_TESTS=ON -DTESS_BENCH=ON
phase build cmake --build "$build"
phase ctest ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# Every reader of outside input, briefly under libFuzzer (clang, its own build folder).
./tools/fuzz.sh
