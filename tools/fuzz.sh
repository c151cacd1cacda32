#!/usr/bin/env bash
# Builds the fuzz targets with clang in build/fuzz and runs each one briefly over its seeds, after
# its regression inputs; several at once, one per core. A crash, a hang (10 s on one input), a
# leak or an allocation above the limit fails the run and leaves the input in build/fuzz/artifacts.
#   tools/fuzz.sh                  every target, TESS_FUZZ_SECONDS (default 10) seconds each
#   tools/fuzz.sh xml console_cfg  only these targets
# fuzz/README.md says how to run one target for longer. TESS_FUZZ_BUILD names a build folder
# configured with TESS_FUZZ already (tools/test.sh's), whose targets are used instead.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
tess_confine "$self" "$@"
root=$(pwd)
build=${TESS_FUZZ_BUILD:-build/fuzz}
seconds=${TESS_FUZZ_SECONDS:-10}
jobs=${TESS_FUZZ_JOBS:-$(nproc)}
cxx=${TESS_FUZZ_CXX:-clang++-14}

# phase <name> <command...>: runs the command and prints its wall and CPU seconds, so a slow run
# shows where its time went.
phase() {
    local TIMEFORMAT="phase $1: %1R s wall, %1U s user + %1S s sys"
    shift
    time "$@"
}

# One clang configuration for every target. The tess_fuzz target is the targets, the seed writer
# and the libraries they link, nothing else: no tests, no benchmarks.
build_all() {
    if [ -z "${TESS_FUZZ_BUILD:-}" ]; then
        mkdir -p "$build"
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
              -DTESS_FUZZ=ON -DTESS_TESTS=OFF -DTESS_BENCH=OFF -DTESS_UNITY=ON -DTESS_WERROR=ON \
              > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
    fi
    cmake --build "$build" --target tess_fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
}
phase "fuzz build" build_all

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < "$build/fuzz_targets.txt"
fi
rm -rf "$build/seeds" "$build/logs" "$build/artifacts"
mkdir -p "$build/logs" "$build/artifacts"
"$build/fuzz/tess_fuzz_seeds" "$build/seeds"

# One target: its regression inputs once each, then fuzzing for the set time. The corpus of
# new inputs is kept in build/fuzz/corpus for the next local run.
run_one() {
    local name=$1 exe="$root/$build/fuzz/fuzz_$1" log="$root/$build/logs/$1.log"
    local limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512)
    # Absolute paths: some targets change the current folder.
    local out="$root/$build" source="$root/fuzz/$name"
    local regressions=() dict=() dirs=()
    [ -d "$source/regressions" ] && mapfile -t regressions < <(find "$source/regressions" -type f | sort)
    [ -f "$source/$name.dict" ] && dict=(-dict="$source/$name.dict")
    [ -d "$out/seeds/$name" ] && dirs+=("$out/seeds/$name")
    [ -d "$source/seeds" ] && dirs+=("$source/seeds")
    mkdir -p "$out/corpus/$name"
    # tools/test.sh's targets are unoptimised: as for its tests (cmake/TessTests.cmake), the deepest
    # input a reader allows takes several times the stack it does optimised.
    ulimit -s 65536
    # The targets' scratch files; a crashed target cannot remove its own.
    export TMPDIR="$out/tmp/$name"
    rm -rf "$TMPDIR"
    mkdir -p "$TMPDIR"
    : > "$log"
    local rc=0
    if [ ${#regressions[@]} -gt 0 ]; then
        "$exe" "${limits[@]}" -artifact_prefix="$out/artifacts/$name-" "${regressions[@]}" >> "$log" 2>&1 || rc=$?
    fi
    if [ $rc -eq 0 ]; then
        "$exe" "${limits[@]}" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
               -artifact_prefix="$out/artifacts/$name-" "$out/corpus/$name" "${dirs[@]}" >> "$log" 2>&1 || rc=$?
    fi
    echo "$rc" > "$out/logs/$name.status"
    rm -rf "$TMPDIR"
    if [ $rc -ne 0 ]; then
        echo "FAILED fuzz_$name (exit $rc); the last lines of $build/logs/$name.log:"
        tail -n 40 "$log"
        return 1
    fi
    echo "ok     fuzz_$name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs"
}
export -f run_one
export root build seconds

run_all() {
    printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || true
}
phase "fuzz run" run_all
passed=0
failed=0
for name in "${targets[@]}"; do
    if [ "$(cat "$build/logs/$name.status" 2>/dev/null)" = 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done
status=0
[ $failed -gt 0 ] && status=1
if [ $status -ne 0 ]; then
    echo "Inputs that failed are in $build/artifacts; copy one into fuzz/<target>/regressions/ once the reader is mended."
fi
echo "fuzz: $passed passed, $failed failed"
exit $status
