# Sourced by every script that runs tests, benchmarks, fuzzers or a game that serves or joins.
# A server announces itself on its LAN by broadcast, so such a script runs its work inside a
# private network namespace whose one interface is the loopback, up: nothing it starts can send a
# datagram off the machine. Where the namespace cannot be made it says so and stops; it never
# runs unconfined.
#
#   tess_confine <script> "$@"   runs the script (its full path, taken before any cd) again
#                                inside the namespace, with TESS_CONFINED=1, unless it runs in
#                                one already.

# True when the loopback is the only interface and it is up.
tess_confined() {
    local links
    links=$(ip -o link show 2>/dev/null) || return 1
    [ "$(printf '%s\n' "$links" | wc -l)" -eq 1 ] && [[ "$links" == *": lo: <"*UP*">"* ]]
}

tess_confine() {
    local script=$1
    shift
    if tess_confined; then
        return 0
    fi
    local name
    name=$(basename "$script")
    if [ -n "${TESS_CONFINED:-}" ]; then
        echo "$name: the private network has interfaces other than lo, or lo is down; not running" >&2
        exit 1
    fi
    # Root makes the namespace outright; anyone else through a user namespace of their own.
    local unshare=(unshare --net)
    [ "$(id -u)" -ne 0 ] && unshare=(unshare --user --map-root-user --net)
    if ! command -v unshare > /dev/null || ! command -v ip > /dev/null ||
        ! "${unshare[@]}" ip link set lo up 2> /dev/null; then
        echo "$name: cannot make a private network namespace with only lo up (${unshare[*]}); not running unconfined" >&2
        exit 1
    fi
    TESS_CONFINED=1 exec "${unshare[@]}" bash -c 'ip link set lo up && exec bash "$@"' bash "$script" "$@"
}
