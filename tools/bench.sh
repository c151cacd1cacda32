#!/usr/bin/env bash
# Builds the benchmarks optimised, in build/rel, and runs them. Some start a server and clients
# on the loopback, so every run is inside a private network with only lo up.
#   tools/bench.sh                         every folder's benchmarks
#   tools/bench.sh net render              only these folders'
#   tools/bench.sh net -- --benchmark_filter=Packet   the words after -- go to each benchmark
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
tess_confine "$self" "$@"
folders=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    folders+=("$1")
    shift
done
[ "${1:-}" = "--" ] && shift
build=build/rel
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_TESTS=OFF -DTESS_BENCH=ON > /dev/null
if [ ${#folders[@]} -eq 0 ]; then
    mapfile -t folders < <(ninja -C "$build" -t targets all | sed -n 's/^tess_\([a-z_]*\)_bench: .*/\1/p' | sort -u)
fi
targets=()
for folder in "${folders[@]}"; do
    targets+=("tess_${folder}_bench")
done
cmake --build "$build" --target "${targets[@]}"
status=0
for folder in "${folders[@]}"; do
    exe=$(find "$build" -type f -name "tess_${folder}_bench" | head -n 1)
    echo "---- $folder ----"
    "$exe" "$@" || status=1
done
exit $status
