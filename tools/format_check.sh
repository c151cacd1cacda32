#!/usr/bin/env bash
# Checks that every C++ line changed since the base commit below follows .clang-format. Lines
# older than the base keep their layout until someone edits them, so the check never asks for
# a reformat of the whole tree, which would collide with every branch in flight.
# To fix what it reports: git clang-format <base>
set -euo pipefail
cd "$(dirname "$0")/.."
base=aad02400959fab300bc92ec3b40d9075d0df2b43
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "format check skipped: not a git checkout"
    exit 0
fi
if ! git cat-file -e "$base^{commit}" 2> /dev/null; then
    echo "format check: base commit $base is not in this clone (a shallow clone?)" >&2
    exit 1
fi
diff=$(git clang-format --binary clang-format --extensions cpp,h --diff "$base")
if [[ "$diff" == diff* ]]; then
    printf '%s\n' "$diff"
    echo "format check: the lines above do not follow .clang-format; run: git clang-format $base" >&2
    exit 1
fi
echo "format check: every changed line follows .clang-format"
