#!/usr/bin/env bash
# Times the sample mission's load against the same game started with -autoserve alone, and the
# display's share of the start-up. Each run starts the game named by $1 (default: the Release
# build tools/game.sh makes) in a fresh copy of the sample data, and takes the times of its
# memory-log lines from a trace of its writes alone (seccomp filtered, so the other calls run at
# full speed): the mission run up to "Done loading mission", the -autoserve run up to
# "Main: Game started", both from the program's start. The display's share is the stretch from
# "Data manager initialized" to the effects' "LoadSharedResources: Starting" (the display opens
# first in between) over the mission run's start-up to "Main: Game started". $2 runs of each
# (default 5); prints every run, then min / median / max. Runs in a private network namespace
# with only the loopback up.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
tess_confine "$self" "$@"
game=$(realpath "${1:-build/release/app/tessaryne}")
runs=${2:-5}
[ -x "$game" ] || { echo "$(basename "$0"): no game at $game" >&2; exit 2; }
command -v strace > /dev/null || { echo "$(basename "$0"): strace is not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/mission_time.XXXXXX)
tracer=""
stop_game() {
    if [ -n "$tracer" ]; then
        local traced
        traced=$(pgrep -P "$tracer" || true)
        [ -n "$traced" ] && kill -INT $traced 2>/dev/null || true
        sleep 1
        [ -n "$traced" ] && kill -KILL $traced 2>/dev/null || true
        kill "$tracer" 2>/dev/null || true
        wait "$tracer" 2>/dev/null || true
        tracer=""
    fi
}
cleanup() {
    stop_game
    rm -rf "$work"
}
trap cleanup EXIT

# Seconds from the program's start to the first trace line holding $2, in trace $1.
seconds_to() {
    awk -v mark="$2" 'NR == 1 { start = $2 } index($0, mark) { printf "%.3f\n", $2 - start; exit }' "$1"
}

# Runs the game once with the arguments given, until the memory log holds $1.
run_once() {
    local until=$1
    shift
    rm -rf "$work/run"
    mkdir -p "$work/run"
    cp "$game" "$work/run/tessaryne"
    cp -r sample/data "$work/run/data"
    (
        cd "$work/run"
        exec strace -f -qq -ttt --seccomp-bpf -e trace=execve,write -s 80 -o trace.txt ./tessaryne memdump "$@" \
            > /dev/null 2>&1
    ) &
    tracer=$!
    for _ in $(seq 1 1200); do
        grep -q "$until" "$work/run/memory.log" 2>/dev/null && break
        sleep 0.05
    done
    stop_game
    grep -q "$until" "$work/run/trace.txt" || { echo "$(basename "$0"): no \"$until\" in a run" >&2; exit 1; }
}

summary() {
    sort -n | awk '{ v[NR] = $1 } END { printf "min %.3f  median %.3f  max %.3f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

: > "$work/serve" > "$work/load" > "$work/ratio" > "$work/display"
for i in $(seq 1 "$runs"); do
    run_once "Main: Game started" -autoserve
    serve=$(seconds_to "$work/run/trace.txt" "Main: Game started")
    run_once "Done loading mission" -mission hill_patrol.mis -toe alpha_company.toe
    load=$(seconds_to "$work/run/trace.txt" "Done loading mission")
    started=$(seconds_to "$work/run/trace.txt" "Main: Game started")
    from=$(seconds_to "$work/run/trace.txt" "Data manager initialized")
    to=$(seconds_to "$work/run/trace.txt" "LoadSharedResources: Starting")
    display=$(awk -v a="$from" -v b="$to" -v s="$started" 'BEGIN { printf "%.3f\n", (b - a) / s }')
    ratio=$(awk -v a="$load" -v b="$serve" 'BEGIN { printf "%.3f\n", a / b }')
    echo "run $i: -autoserve started ${serve}s; mission loaded ${load}s (ratio $ratio); display $(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.3f", b - a }')s of a ${started}s start-up ($display)"
    echo "$serve" >> "$work/serve"
    echo "$load" >> "$work/load"
    echo "$ratio" >> "$work/ratio"
    echo "$display" >> "$work/display"
done
echo "-autoserve to \"Main: Game started\" (s):   $(summary < "$work/serve")"
echo "mission to \"Done loading mission\" (s):    $(summary < "$work/load")"
echo "mission time / -autoserve time:           $(summary < "$work/ratio")"
echo "display's share of the mission start-up:  $(summary < "$work/display")"
