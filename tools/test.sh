#!/usr/bin/env bash
# Builds everything with the sanitizers on and runs every test, then every fuzz target briefly,
# as CI does. CI's build is clang's, with unity batches: it builds the fuzz targets beside the
# tests on the same libraries, which carry the fuzzer's coverage hooks, so the libraries are
# compiled once for both.
#   --dev  a developer's build in build/dev with the default compiler and without unity batches:
#          changing one file recompiles that file alone, and ccache serves the rest; the fuzz
#          targets then come from tools/fuzz.sh's own build.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
build=build/test
options=(-DCMAKE_CXX_COMPILER="${TESS_FUZZ_CXX:-clang++-14}" -DTESS_UNITY=ON -DTESS_FUZZ=ON)
case "${1:-}" in
"") ;;
--dev)
    build=build/dev
    options=(-DTESS_UNITY=OFF)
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
# The packages while the network is there; all the rest in a private one.
[ -n "${TESS_CONFINED:-}" ] || phase deps ./tools/deps.sh
tess_confine "$self" "$@"
phase format ./tools/format_check.sh
phase layers ./tools/check_layers.sh
phase configure cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESS_SANITIZE=ON \
      "${options[@]}" -DTESS_WERROR=ON -DTESS_TESTS=ON -DTESS_BENCH=ON
phase build cmake --build "$build"
phase ctest ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# Every reader of outside input, briefly under libFuzzer: three seconds each keeps the whole run
# within CI's budget on two cores; tools/fuzz.sh alone gives each its ten.
export TESS_FUZZ_SECONDS=${TESS_FUZZ_SECONDS:-2}
if [ -f "$build/fuzz_targets.txt" ]; then
    TESS_FUZZ_BUILD="$build" ./tools/fuzz.sh
else
    ./tools/fuzz.sh
fi
