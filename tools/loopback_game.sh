#!/usr/bin/env bash
# Runs a loopback game: a dedicated server asking for a join password, [clients] copies of the
# game started with "-client" (2 unless given, at most 16) and two scripted peers, all on
# 127.0.0.1 with free ports; prints a summary. Uses the dev build (built here when missing).
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
clients="${1:-2}"
case "$clients" in
'' | *[!0-9]*) echo "usage: $0 [clients]" >&2; exit 2 ;;
esac
tess_confine "$self" "$@"
build=build/dev
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESS_SANITIZE=ON -DTESS_UNITY=OFF \
        -DTESS_TESTS=ON
fi
cmake --build "$build" -j3 --target tessaryne tess_game_tests
start=$(date +%s)
set +e
TESS_LOOPBACK_CLIENTS="$clients" "$build/game/tess_game_tests" \
    --gtest_filter='LoopbackGameTest.*' 2>&1 | tee /tmp/loopback_game.$$.txt
code=${PIPESTATUS[0]}
set -e
echo "---- summary ----"
grep -E "^loopback game:" /tmp/loopback_game.$$.txt || echo "loopback game: did not complete"
echo "result: $([ "$code" -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - start)) s"
rm -f /tmp/loopback_game.$$.txt
exit "$code"
