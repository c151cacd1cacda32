#!/usr/bin/env bash
# Runs a loopback game: a dedicated server running the sample rotation (a short mission) and
# [clients] copies of the game started with "-client" (2 unless given, at most 16), all on
# 127.0.0.1, each played by timed controls from sample/controls: the first client shoots, the
# second walks and leaves, the others walk about. Prints what each machine saw. Uses the Release
# build that tools/game.sh makes (built here when missing). Runs in a private network namespace
# with only the loopback up. TESS_LOOPBACK_LOGS names a folder to keep every machine's log in.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
clients="${1:-2}"
case "$clients" in
'' | *[!0-9]*) echo "usage: $0 [clients]" >&2; exit 2 ;;
esac
[ "$clients" -ge 2 ] && [ "$clients" -le 16 ] || { echo "usage: $0 [clients], 2 to 16" >&2; exit 2; }
tess_confine "$self" "$@"
build=build/release
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_TESTS=OFF -DTESS_BENCH=OFF
fi
cmake --build "$build" --target tessaryne

work=$(mktemp -d /tmp/loopback_game.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# One copy of the game a folder, with the sample data; the game's root is its folder.
copy() {
    mkdir -p "$work/$1"
    ln "$build/app/tessaryne" "$work/$1/tessaryne" 2>/dev/null || cp "$build/app/tessaryne" "$work/$1/"
    cp -r sample/data "$work/$1/data"
}
# Waits up to $2 seconds for the text $3 in the log of machine $1.
wait_for() {
    local end=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$end" ]; do
        grep -qF -- "$3" "$work/$1/Game.log" 2>/dev/null && return 0
        sleep 1
    done
    return 1
}
export ALSOFT_DRIVERS=null
unset DISPLAY WAYLAND_DISPLAY

copy server
# On the loopback address the server announces itself on the loopback alone.
echo "<OptionsFile><Multiplayer><PreferredIP>127.0.0.1</PreferredIP></Multiplayer></OptionsFile>" \
    >"$work/server/options.xml"
# Two players duel for 15 seconds of mission; more play a minute.
limit=15
[ "$clients" -gt 2 ] && limit=60
sed -e "s/TimeLimit = \"[0-9]*\"/TimeLimit = \"$limit\"/" -e "s/MaxPlayers = \"[0-9]*\"/MaxPlayers = \"20\"/" \
    sample/data/save/script/default.ass >"$work/server/data/save/script/loopback.ass"
start=$SECONDS
controls="$PWD/sample/controls"
(cd "$work/server" && TESS_INPUT_SCRIPT="$controls/watch.txt" exec ./tessaryne -autoserve \
    -serverscript loopback.ass >out.txt 2>&1) &
pids+=($!)
wait_for server 60 "OruNetworkMgr: server ready" || { echo "the server did not get ready" >&2; exit 1; }
port=$(grep -o "server ready [^:]*: TCP [0-9.]*:[0-9]*" "$work/server/Game.log" | head -1 | sed 's/.*://')
for i in $(seq 1 "$clients"); do
    case $i in 1) role=duel_shooter name=Shooter ;; 2) role=duel_walker name=Walker ;; *) role=patrol name=Patrol$i ;; esac
    echo "$name, $role" >"$work/role$i"
    copy "client$i"
    # The player's name is all its options say; the rest keep their defaults.
    echo "<OptionsFile><PlayerName>$name</PlayerName></OptionsFile>" >"$work/client$i/options.xml"
    (cd "$work/client$i" && TESS_INPUT_SCRIPT="$controls/$role.txt" exec ./tessaryne \
        -client "127.0.0.1:$port" >out.txt 2>&1) &
    pids+=($!)
done
over="OruRootContainer: mission hill_patrol.mis is over"
wait_for server $((limit + 180)) "$over" || echo "the server did not end the mission" >&2
for i in $(seq 1 "$clients"); do
    [ "$i" -eq 2 ] || wait_for "client$i" 30 "$over" || true
done
for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
done
wait 2>/dev/null || true
pids=()

# What a machine saw: its join, the mission, every soldier it looked at (how far he moved between
# its first and last look, and how he ended) and the mission's end.
summary() {
    awk -v over="$over" -v left="${2:-0}" '
        /OruNetworkMgr: server ready/ { sub(/.*server ready /, ""); print "  listening " $0 }
        /OruNetworkMgr: joined the server as/ { sub(/.*joined the server as /, ""); print "  joined as " $0 }
        /OruNetworkMgr: .* (joined in|left) slot/ { sub(/.*OruNetworkMgr: /, ""); print "  " $0 }
        /OruRootContainer: mission .* begins/ { sub(/.*OruRootContainer: /, ""); print "  " $0 }
        /OruScriptedInput: soldier / {
            slot = $6; x = $8; y = $9; state = $NF
            if (!(slot in firstX)) { firstX[slot] = x; firstY[slot] = y; order[++n] = slot }
            lastX[slot] = x; lastY[slot] = y; last[slot] = state
            if (state != "unhurt") hit[slot] = 1
        }
        index($0, over) { ended = 1 }
        END {
            for (i = 1; i <= n; ++i) {
                s = order[i]; dx = lastX[s] - firstX[s]; dy = lastY[s] - firstY[s]
                printf "  soldier of slot %s moved %.1f m, %s%s\n", s, sqrt(dx * dx + dy * dy), last[s],
                       (s in hit) ? " (hit)" : ""
            }
            print ended ? "  saw the mission end" : (left ? "  left before the mission ended" : "  did not see the mission end")
        }' "$1"
}
if [ -n "${TESS_LOOPBACK_LOGS:-}" ]; then
    mkdir -p "$TESS_LOOPBACK_LOGS"
    for machine in server $(seq -f "client%g" 1 "$clients"); do
        cp "$work/$machine/Game.log" "$TESS_LOOPBACK_LOGS/$machine.log" 2>/dev/null || true
    done
fi
echo "---- what each machine saw ----"
echo "server:"
summary "$work/server/Game.log"
failed=0
for i in $(seq 1 "$clients"); do
    echo "client $i ($(cat "$work/role$i")):"
    summary "$work/client$i/Game.log" "$([ "$i" -eq 2 ] && echo 1 || echo 0)"
    grep -q "OruRootContainer: mission .* begins" "$work/client$i/Game.log" || failed=1
    [ "$i" -eq 2 ] || grep -qF "$over" "$work/client$i/Game.log" || failed=1
done
grep -qF "$over" "$work/server/Game.log" || failed=1
echo "result: $([ "$failed" -eq 0 ] && echo played || echo FAILED) in $((SECONDS - start)) s"
exit "$failed"
