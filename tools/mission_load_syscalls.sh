#!/usr/bin/env bash
# Counts the system calls the game makes from its start until the sample mission has loaded
# ("Done loading mission" in its memory log), by kind, with the failed look-ups among them. Runs
# the game named by $1 (default: the Release build tools/game.sh makes) in a copy of the sample
# data under a temporary folder, traced by strace, in a private network namespace with only the
# loopback up.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
tess_confine "$self" "$@"
game=$(realpath "${1:-build/release/app/tessaryne}")
[ -x "$game" ] || { echo "$(basename "$0"): no game at $game" >&2; exit 2; }
command -v strace > /dev/null || { echo "$(basename "$0"): strace is not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/mission_syscalls.XXXXXX)
tracer=""
cleanup() {
    if [ -n "$tracer" ]; then
        local traced
        traced=$(pgrep -P "$tracer" || true)
        [ -n "$traced" ] && kill -INT $traced 2>/dev/null || true
        sleep 2
        [ -n "$traced" ] && kill -KILL $traced 2>/dev/null || true
        kill "$tracer" 2>/dev/null || true
        wait 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
cp "$game" "$work/tessaryne"
cp -r sample/data "$work/data"
cd "$work"
# Long enough string arguments that the memory log's line shows whole in the trace.
strace -f -qq -s 80 -o trace.txt ./tessaryne memdump -mission hill_patrol.mis -toe alpha_company.toe \
    > /dev/null 2>&1 &
tracer=$!
for _ in $(seq 1 1200); do
    grep -q "Done loading mission" memory.log 2>/dev/null && break
    sleep 0.1
done
done_line=$(grep -n "Done loading mission" trace.txt | head -1 | cut -d: -f1 || true)
[ -n "$done_line" ] || { echo "$(basename "$0"): the mission did not finish loading" >&2; exit 1; }
head -n "$done_line" trace.txt > before.txt
echo "system calls before \"Done loading mission\": $(grep -vc 'resumed>' before.txt)"
# The load itself: what follows the start-up's last line.
started=$(grep -n "Main: Game started" before.txt | head -1 | cut -d: -f1 || true)
[ -n "$started" ] &&
    echo "of which after \"Main: Game started\" (the load itself): $(tail -n +"$started" before.txt | grep -vc 'resumed>')"
echo "failed look-ups (ENOENT): $(grep -c ENOENT before.txt)"
grep -v 'resumed>' before.txt | awk '{print $2}' | sed 's/(.*//' | sort | uniq -c | sort -rn | head -10
# The game's own share: calls that name a path in its folder (its data, logs and settings), and calls on the descriptors opened
# there until they are closed. The rest are the loader's, the libraries' and the drivers'.
grep -v 'resumed>' before.txt | awk -v work="$work" '
{
    call = $2; sub(/\(.*/, "", call)
    args = $0; sub(/^[0-9]+ +[a-z0-9_]+\(/, "", args)
    fd = args; sub(/[,)].*/, "", fd)
    # The game runs in its folder, so a relative name is in it too.
    named = index($0, "\"" work "/") || index($0, "\"" work "\"") || $0 ~ /AT_FDCWD, "[^\/"]/
    mine = named || (fd ~ /^[0-9]+$/ && (fd in opened))
    if (call == "openat" && named) {
        ret = $0; sub(/.*= /, "", ret)
        if (ret ~ /^[0-9]+$/) opened[ret] = 1
    }
    if (call == "close" && (fd in opened)) delete opened[fd]
    if (mine) { own++; kind[call]++ }
}
END {
    print "of which on the game'"'"'s folder and the files opened there: " own + 0
    for (k in kind) printf "%7d %s\n", kind[k], k | "sort -rn | head -6"
}'
