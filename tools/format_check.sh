#!/usr/bin/env bash
# Checks that the C++ files changed since the base commit below follow .clang-format, whole files,
# several clang-format processes at once. The tree was formatted as a whole at the base, so a
# changed file that fails holds a line someone wrote out of format.
#   tools/format_check.sh              check the .cpp/.h files changed since the base (committed,
#                                      staged, edited or new)
#   tools/format_check.sh --fix        format those files in place
#   tools/format_check.sh --all        check every .cpp/.h file of the tree
#   tools/format_check.sh --fix --all  format every .cpp/.h file of the tree in place
# After a whole-tree format is committed, that commit becomes the base:
#   sed -i "s/^base=.*/base=$(git rev-parse HEAD)/" tools/format_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# ---- The base: the last commit at which the whole tree followed .clang-format. ----
base=0d1699dff0246bf800b4ae32e81aeab0fbd35ed3

fix=0
all=0
for arg in "$@"; do
    case "$arg" in
    --fix) fix=1 ;;
    --all) all=1 ;;
    *)
        echo "usage: $0 [--fix] [--all]" >&2
        exit 2
        ;;
    esac
done
clang_format=${CLANG_FORMAT:-clang-format}

if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "format check skipped: not a git checkout"
    exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
list="$scratch/files"
# New files count as changed whichever way the files are picked.
git ls-files -z --others --exclude-standard -- '*.cpp' '*.h' > "$list"
if [ "$all" -eq 1 ]; then
    git ls-files -z -- '*.cpp' '*.h' >> "$list"
else
    if ! git cat-file -e "$base^{commit}" 2> /dev/null; then
        echo "format check: base commit $base is not in this clone (a shallow clone?)" >&2
        exit 1
    fi
    git diff -z --name-only --diff-filter=d "$base" -- '*.cpp' '*.h' >> "$list"
fi
count=$(tr -cd '\0' < "$list" | wc -c)
if [ "$count" -eq 0 ]; then
    echo "format check: no C++ file changed since the base"
    exit 0
fi

# One process per core: clang-format's start-up costs as much CPU as formatting 50 files.
jobs=$(nproc)
per=$(((count + jobs - 1) / jobs))

if [ "$fix" -eq 1 ]; then
    xargs -0 -P "$jobs" -n "$per" "$clang_format" -i --style=file < "$list"
    echo "format: $count files formatted with .clang-format"
    exit 0
fi

# Each process writes its own report, so the reports of parallel processes do not interleave.
rc=0
xargs -0 -P "$jobs" -n "$per" bash -c \
    'exec "$1" --style=file --dry-run -Werror "${@:2}" > "$(mktemp "$0/report.XXXXXX")" 2>&1' \
    "$scratch" "$clang_format" < "$list" || rc=$?
reports=("$scratch"/report.*)
if [ "$rc" -ne 0 ]; then
    cat "${reports[@]}"
    failing=$(cat "${reports[@]}" | grep -E '^[^ ]+:[0-9]+:[0-9]+: error:' | cut -d: -f1 | sort -u || true)
    if [ -n "$failing" ]; then
        echo "format check: these files do not follow .clang-format (the lines are above):" >&2
        sed 's/^/    /' <<< "$failing" >&2
    fi
    fixcmd="tools/format_check.sh --fix"
    [ "$all" -eq 1 ] && fixcmd+=" --all"
    echo "format check: to fix, run $fixcmd (or clang-format -i <file>)" >&2
    exit 1
fi
if [ "$all" -eq 1 ]; then
    echo "format check: all $count C++ files follow .clang-format"
else
    echo "format check: the $count C++ files changed since the base follow .clang-format"
fi
