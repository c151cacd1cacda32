#!/usr/bin/env bash
# Fails when a library includes a header of a layer above it, or of the test support, and when two peers include
# each other. The order is the one the top-level CMakeLists.txt builds the libraries in; folders on one line are
# peers, which may include each other one way only: a loop between them is one tangled library in two folders.
#   tools/check_layers.sh                  the repository this script is in
#   tools/check_layers.sh <root>           another tree laid out the same way
#   tools/check_layers.sh <root> <order>   with the order read from a file, a line a layer (the script's own test)
# One grep finds every include of a folder's header and one awk judges them all: a process per
# include line made this step as slow as the build.
set -euo pipefail
order_file=""
if [ $# -ge 2 ]; then
    order_file=$(realpath "$2")
fi
cd "${1:-$(dirname "$0")/..}"

layers=(
    "platform"
    "foundation"
    "framework"
    "data"
    "state"
    "world"
    "render"
    "scene"
    "animation"
    "simulation"
    "objects"
    "ai"
    "script"
    "effects"
    "display"
    "sound"
    "net"
    "ui"
    "game"
    "app"
)
if [ -n "$order_file" ]; then
    mapfile -t layers <"$order_file"
fi
ranks=""
folders=()
for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do
        ranks+="$folder=$i "
        [ -d "$folder" ] && folders+=("$folder")
    done
done

if [ ${#folders[@]} -gt 0 ]; then
    # grep exits 1 when no line matches, which is no fault here.
    matches=$(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' \
                  --include='*.h' --include='*.cpp' "${folders[@]}" || [ $? -eq 1 ])
else
    matches=""
fi

awk -v ranks="$ranks" '
    BEGIN {
        n = split(ranks, pairs, " ")
        for (i = 1; i <= n; i++) {
            split(pairs[i], kv, "=")
            rank[kv[1]] = kv[2] + 0
        }
    }
    NF == 0 { next }
    {
        # file:line, where the file is <folder>/... and the line names "<folder>/...".
        colon = index($0, ":")
        file = substr($0, 1, colon - 1)
        text = substr($0, colon + 1)
        slash = index(file, "/")
        folder = substr(file, 1, slash - 1)
        sub(/^[^"]*"/, "", text)
        included = substr(text, 1, index(text, "/") - 1)
        # Test doubles and fixtures are for tests and benchmarks only: a library that took one
        # would ship it.
        if (included == "testsupport" && (folder in rank) && file !~ /_test\.(cpp|h)$/ && file !~ /\/bench\//) {
            printf "layer violation: %s includes a header of testsupport/, which only tests and benchmarks may\n", file
            bad = 1
            next
        }
        if (!(included in rank) || !(folder in rank)) next
        if (rank[included] > rank[folder]) {
            printf "layer violation: %s includes a header of %s/ (above %s/)\n", file, included, folder
            bad = 1
        } else if (rank[included] == rank[folder] && included != folder && !((folder, included) in crossing)) {
            crossing[folder, included] = file
        }
    }
    END {
        # Each loop once, named by the first file found on either side.
        for (pair in crossing) {
            split(pair, ends, SUBSEP)
            if (ends[1] < ends[2] && ((ends[2], ends[1]) in crossing)) {
                printf "layer violation: %s/ and %s/ include each other (%s includes %s/, %s includes %s/)\n", \
                       ends[1], ends[2], crossing[pair], ends[2], crossing[ends[2], ends[1]], ends[1]
                bad = 1
            }
        }
        if (bad) exit 1
        print "layers: no library includes a header of a layer above it"
    }
' <<<"$matches"
