#!/usr/bin/env bash
# Runs tools/check_layers.sh on small trees and checks its verdict and what it names. CTest runs it.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
# No folders of the repository's own order are peers any more; these cases run with an order
# in which render/ and scene/ are.
peer_order="$scratch/peer_order"
printf '%s\n' platform foundation world "render scene" animation objects ai game >"$peer_order"
order=""
# check <case> <expected exit> <expected text in the output, or -> <file>=<line> ...
# Every tree has a lower and an upper library that include only their own headers; each case
# adds its lines to it. With $order set, the script reads its layer order from that file.
check() {
    local name=$1 want=$2 text=$3
    shift 3
    local tree="$scratch/$name"
    mkdir -p "$tree/foundation/strings" "$tree/world"
    echo '#include "foundation/strings/string.h"' > "$tree/foundation/strings/string.cpp"
    echo '#include "world/map.h"' > "$tree/world/map.cpp"
    local spec file
    for spec in "$@"; do
        file=${spec%%=*}
        mkdir -p "$tree/${file%/*}"
        printf '%s\n' "${spec#*=}" >> "$tree/$file"
    done
    local out rc=0
    out=$("$script" "$tree" $order 2>&1) || rc=$?
    if [ "$rc" -ne "$want" ] || { [ "$text" != - ] && [[ "$out" != *"$text"* ]]; }; then
        echo "FAIL $name: exit $rc (wanted $want), output:"
        printf '%s\n' "$out"
        failures=$((failures + 1))
    fi
    # A violation is named once, and only the violation.
    local line violations=0
    while IFS= read -r line; do
        [[ "$line" == "layer violation"* ]] && violations=$((violations + 1))
    done <<<"$out"
    if [ "$want" -ne 0 ] && [ "$violations" -ne 1 ]; then
        echo "FAIL $name: wanted one violation, output:"
        printf '%s\n' "$out"
        failures=$((failures + 1))
    fi
}

check clean 0 "no library includes a header of a layer above it"
check downward 0 - 'world/map.h=#include "foundation/strings/string.h"'
check upward 1 "layer violation: foundation/strings/string.h includes a header of world/ (above foundation/)" \
    'foundation/strings/string.h=#include "world/map.h"'
check upward_spaced 1 "foundation/strings/string.cpp includes a header of world/" \
    'foundation/strings/string.cpp=  #  include   "world/map.h"'
check platform_uses_none 1 "platform/files/file.h includes a header of foundation/" \
    'platform/files/file.h=#include "foundation/strings/string.h"'
order=$peer_order
check peers 0 - 'render/mesh.cpp=#include "scene/node.h"' 'render/mesh.h=#include "scene/node.h"'
check peers_then_upward 1 "scene/node.cpp includes a header of animation/ (above scene/)" \
    'render/mesh.cpp=#include "scene/node.h"' 'scene/node.cpp=#include "animation/clip.h"'
# Peers may lean on each other one way; both ways is one violation, however many files cross.
check peer_loop 1 \
    "layer violation: render/ and scene/ include each other (render/mesh.cpp includes scene/, scene/node.cpp includes render/)" \
    'render/mesh.cpp=#include "scene/node.h"' 'render/mesh.cpp=#include "scene/graph.h"' \
    'scene/node.cpp=#include "render/mesh.h"'
order=""
# In the repository's own order the renderer stands below the scene.
check render_below_scene 1 "render/mesh.cpp includes a header of scene/ (above render/)" \
    'render/mesh.cpp=#include "scene/node.h"' 'scene/node.cpp=#include "render/mesh.h"'
# Folders whose includes run one way are ordered, so the other way is a violation.
check one_way_order 1 "objects/soldier.h includes a header of ai/ (above objects/)" \
    'ai/brain.cpp=#include "objects/soldier.h"' 'objects/soldier.h=#include "ai/brain.h"'
# Not includes, not headers of a library, or not in a library folder: none of them is judged.
check ignored 0 - 'foundation/a.cpp=// #include "world/map.h"' 'foundation/b.cpp=#include <world/map.h>' \
    'foundation/c_test.cpp=#include "testsupport/world/map.h"' 'foundation/d.txt=#include "world/map.h"' \
    'testsupport/world/e.cpp=#include "game/game.h"' 'foundation/f.cpp=#include "map.h"' \
    'world/bench/g.cpp=#include "testsupport/world/map.h"' 'world/h_test.h=#include "testsupport/world/map.h"'
check library_takes_test_support 1 "layer violation: world/map.cpp includes a header of testsupport/" \
    'world/map.cpp=#include "testsupport/world/map_fixture.h"'

if [ "$failures" -ne 0 ]; then
    echo "check_layers: $failures failed"
    exit 1
fi
echo "check_layers: every case gave the expected verdict"
