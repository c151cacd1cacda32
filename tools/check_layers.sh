#!/usr/bin/env bash
# Fails when a library includes a header of a layer above it. The order is the one the top-level
# CMakeLists.txt builds the libraries in; folders on one line are peers.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(
    "platform"
    "foundation"
    "framework"
    "state data"
    "world"
    "animation render scene"
    "simulation"
    "objects ai script"
    "effects"
    "display"
    "sound"
    "net"
    "ui"
    "game"
    "app"
)
declare -A rank
for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do
        rank[$folder]=$i
    done
done

status=0
for folder in "${!rank[@]}"; do
    [ -d "$folder" ] || continue
    own=${rank[$folder]}
    while IFS= read -r line; do
        file=${line%%:*}
        included=$(sed -E 's/^[^"]*#include "([^/"]+)\/.*/\1/' <<<"${line#*:}")
        [ -n "${rank[$included]+set}" ] || continue
        if [ "${rank[$included]}" -gt "$own" ]; then
            echo "layer violation: $file includes a header of $included/ (above $folder/)"
            status=1
        fi
    done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$folder" \
                 --include='*.h' --include='*.cpp' || true)
done
if [ "$status" -eq 0 ]; then
    echo "layers: no library includes a header of a layer above it"
fi
exit "$status"
