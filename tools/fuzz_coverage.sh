#!/usr/bin/env bash
# Which readers of outside input does no fuzz corpus reach? Builds every fuzz target with source
# coverage in build/fuzz-coverage (clang, no sanitizers), replays each target's regression
# inputs, its seeds and its kept corpus once (-runs=0, no fuzzing), merges the counts, and lists
# the reader functions (named Read..., Load..., Parse..., Decode..., Unpack... or Deserialize...)
# of the game's own sources that no input entered. A function linked into no target counts as
# reached by none: the build links every library whole into one more program for the report.
#
# A reader that outside input cannot reach, or that is reached in a way coverage cannot see, is
# named in tools/fuzz_coverage_exceptions.txt with the reason. The run fails when a reader is
# unreached and not named there, and says which.
#
# A developer tool: it builds a second fuzz tree (about as large as build/fuzz) and replays
# every corpus, so it is not part of tools/test.sh.
#   tools/fuzz_coverage.sh               every target
#   tools/fuzz_coverage.sh xml bmf       only these targets' corpora (the list then shows what
#                                        those alone leave unreached)
# TESS_FUZZ_CORPUS names the folder of kept corpora (build/fuzz/corpus by default, what
# tools/fuzz.sh keeps); TESS_FUZZ_JOBS the targets replayed at once.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/.."
source tools/confine.sh
tess_confine "$self" "$@"
root=$(pwd)
build=build/fuzz-coverage
jobs=${TESS_FUZZ_JOBS:-$(nproc)}
cxx=${TESS_FUZZ_CXX:-clang++-14}
version=${cxx##*-}
[ "$version" = "$cxx" ] && version=""
profdata=llvm-profdata${version:+-$version}
cov=llvm-cov${version:+-$version}
corpus=${TESS_FUZZ_CORPUS:-$root/build/fuzz/corpus}
exceptions=$root/tools/fuzz_coverage_exceptions.txt

# TESS_FUZZ_COVERAGE_REPORT_ONLY=1 reads the counts of the last replay again, for a changed list
# of exceptions.
if [ -z "${TESS_FUZZ_COVERAGE_REPORT_ONLY:-}" ]; then
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
      -DTESS_FUZZ=ON -DTESS_FUZZ_COVERAGE=ON -DTESS_TESTS=OFF -DTESS_BENCH=OFF -DTESS_UNITY=ON \
      -DTESS_WERROR=ON > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target tess_fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < "$build/fuzz_targets.txt"
fi

if [ -z "${TESS_FUZZ_COVERAGE_REPORT_ONLY:-}" ]; then
rm -rf "$build/seeds" "$build/profiles" "$build/logs"
mkdir -p "$build/profiles" "$build/logs"
# The seed writer is built with counters too; its own are kept apart from the replay's.
LLVM_PROFILE_FILE="$build/seeds.profraw" "$build/fuzz/tess_fuzz_seeds" "$build/seeds" > /dev/null

# One target: its regression inputs, then its seeds and kept corpus, each input run once.
replay_one() {
    local name=$1 exe="$root/$build/fuzz/fuzz_$1" log="$root/$build/logs/$1.log"
    local source="$root/fuzz/$name" dirs=() regressions=()
    [ -d "$source/regressions" ] && mapfile -t regressions < <(find "$source/regressions" -type f | sort)
    [ -d "$root/$build/seeds/$name" ] && dirs+=("$root/$build/seeds/$name")
    [ -d "$source/seeds" ] && dirs+=("$source/seeds")
    [ -d "$corpus/$name" ] && dirs+=("$corpus/$name")
    export TMPDIR="$root/$build/tmp/$name"
    rm -rf "$TMPDIR"
    mkdir -p "$TMPDIR"
    export LLVM_PROFILE_FILE="$root/$build/profiles/$name.%p.profraw"
    : > "$log"
    if [ ${#regressions[@]} -gt 0 ]; then
        "$exe" -timeout=60 "${regressions[@]}" >> "$log" 2>&1 || echo "fuzz_$name: a regression input failed" >&2
    fi
    if [ ${#dirs[@]} -gt 0 ]; then
        "$exe" -timeout=60 -runs=0 "${dirs[@]}" >> "$log" 2>&1 || echo "fuzz_$name: a corpus input failed" >&2
    fi
    rm -rf "$TMPDIR"
}
export -f replay_one
export root build corpus
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'replay_one "$@"' _ {}
fi

shopt -s nullglob
profiles=("$build"/profiles/*.profraw)
[ ${#profiles[@]} -gt 0 ] || { echo "fuzz coverage: no run wrote counts"; exit 1; }
"$profdata" merge -sparse -o "$build/merged.profdata" "${profiles[@]}"

objects=(-object "$build/fuzz/tess_fuzz_universe")
for name in "${targets[@]}"; do
    objects+=(-object "$build/fuzz/fuzz_$name")
done
# The game's own sources only: not the tests' doubles, the fuzz targets, the tools or the
# benchmarks.
ignore='(^|/)(testsupport|fuzz|tools|build)/|_test\.cpp$|/bench/|^/usr/'
"$cov" export -format=text -skip-expansions -instr-profile="$build/merged.profdata" \
       -ignore-filename-regex="$ignore" "${objects[@]}" > "$build/coverage.json"

# The unreached readers, one a line: the demangled name, then the source file.
python3 - "$build/coverage.json" "$exceptions" "$root" "$ignore" > "$build/unreached.txt" <<'PY'
import json, os, re, subprocess, sys

data = json.load(open(sys.argv[1]))
root = sys.argv[3].rstrip('/') + '/'
ignore = re.compile(sys.argv[4])
# "Ready..." is a question, not a reader.
reader = re.compile(r'^(Read(?!y)|Load|Parse|Decode|Unpack|Deserialize)[A-Za-z0-9_]*$')
counts = {}
for export in data['data']:
    for function in export['functions']:
        files = [os.path.normpath(f) for f in function['filenames']]
        files = [f[len(root):] for f in files if f.startswith(root)]
        files = [f for f in files if not ignore.search(f)]
        if not files:
            continue
        key = (function['name'], files[0])
        counts[key] = counts.get(key, 0) + function['count']
names = sorted({name for name, _ in counts})
demangled = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True).stdout.split('\n')
readable = dict(zip(names, demangled))
# Per demangled name and file: reached when any instance was entered.
reached = {}
for (name, path), count in counts.items():
    text = readable.get(name, name)
    # The qualified name without its parameters.
    # A lambda or a local class is part of the function around it, reached or not with it.
    if '{lambda' in text or '::{unnamed' in text or ')::' in text:
        continue
    depth = 0
    cut = len(text)
    begin = 0
    for i, c in enumerate(text):
        if c == '<':
            depth += 1
        elif c == '>':
            depth -= 1
        elif c == ' ' and depth == 0:
            # What stands before is a template's return type.
            begin = i + 1
        elif c == '(' and depth == 0:
            cut = i
            break
    # A function of internal linkage carries its file's name before its own.
    qualified = re.sub(r'^[^ ]*\.(cxx|cpp):', '', text[begin:cut])
    last = re.sub(r'<.*>', '', qualified).split('::')[-1]
    if not reader.search(last):
        continue
    key = (qualified, path)
    reached[key] = reached.get(key, 0) + count
excepted = []
for line in open(sys.argv[2]):
    line = line.rstrip('\n')
    if not line.strip() or line.lstrip().startswith('#'):
        continue
    pattern, _, reason = line.partition('\t')
    excepted.append((re.compile(pattern), reason.strip()))
for (qualified, path), count in sorted(reached.items(), key=lambda kv: (kv[0][1], kv[0][0])):
    if count:
        continue
    reason = next((why for pattern, why in excepted if pattern.search(qualified)), None)
    print(f"{qualified}\t{path}\t{reason or ''}")
PY

unexplained=$(awk -F'\t' '$3 == ""' "$build/unreached.txt" | wc -l)
explained=$(awk -F'\t' '$3 != ""' "$build/unreached.txt" | wc -l)
if [ "$explained" -gt 0 ]; then
    echo "Readers no corpus reaches, and why:"
    awk -F'\t' '$3 != "" { printf "  %s (%s): %s\n", $1, $2, $3 }' "$build/unreached.txt"
fi
if [ "$unexplained" -gt 0 ]; then
    echo "Readers no corpus reaches, with no reason in tools/fuzz_coverage_exceptions.txt:"
    awk -F'\t' '$3 == "" { printf "  %s (%s)\n", $1, $2 }' "$build/unreached.txt"
fi
echo "fuzz coverage: $unexplained unreached readers without a reason, $explained with one (${#targets[@]} targets replayed)"
[ "$unexplained" -eq 0 ]
