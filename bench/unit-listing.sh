#!/usr/bin/env bash
# The unit listing at scale, on maps made by unit_map_generator.
#
# 1. N = 10,000,000: the whole program against GNU sort alone ordering the
#    same unsorted lines on columns 1 to 38 (stable, byte order), the two run
#    alternately; the program's listing is checked to equal sort's output.
# 2. N = 50,000,000: peak resident memory of the program (/usr/bin/time -v),
#    and its time against N = 10,000,000, run alternately, next to the
#    growth that N log N allows.
#
# Usage: bench/unit-listing.sh [BUILD_DIR] [ROUNDS]
#   BUILD_DIR defaults to build/release, ROUNDS (alternations) to 5.
#   Needs hyperfine, GNU time and python3, and about 4 GB of space in the
#   temporary directory (maps, lines, reports and the sort's work files).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
rounds="${2:-5}"
binary="$build/src/keldorscan"
generator="$build/bench/unit_map_generator"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
list="$(seq -s, 1 "$rounds")"

# The median of each command's runs in a hyperfine export, and their ratio.
summarise() {
  python3 - "$@" <<'PY'
import json, math, statistics, sys
path, label_a, label_b, bound = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
results = json.load(open(path))["results"]
a = statistics.median(r["mean"] for r in results[0::2])
b = statistics.median(r["mean"] for r in results[1::2])
print(f"{label_a}: median {a:.3f} s over {len(results[0::2])} runs")
print(f"{label_b}: median {b:.3f} s over {len(results[1::2])} runs")
print(f"ratio {label_a} / {label_b}: {a / b:.3f} (at most {float(bound):.3f})")
PY
}

echo "== making the maps"
"$generator" 10000000 map10m.pud lines10m.txt 1
"$generator" 50000000 map50m.pud "" 2

echo "== N = 10,000,000: program against LC_ALL=C sort -s -k1.1,1.38"
# One preparation per command and round, in the order the runs alternate.
prepare=()
for _ in $(seq "$rounds"); do prepare+=(--prepare 'rm -f OUT.TXT' --prepare 'rm -f sorted.txt'); done
hyperfine --style basic --runs 1 -L round "$list" --export-json sort.json "${prepare[@]}" \
  "$binary map10m.pud out.txt </dev/null >/dev/null" \
  "LC_ALL=C sort -s -k1.1,1.38 lines10m.txt >sorted.txt"
# The player block of the generated map is five lines; the listing follows.
tr -d '\r' <OUT.TXT | sed -n '6,10000005p' | cmp - sorted.txt
echo "listing equals the output of sort"
summarise sort.json program sort 0.2

echo "== N = 50,000,000: peak resident memory"
rm -f OUT.TXT
/usr/bin/time -v "$binary" map50m.pud out.txt </dev/null 2>time.txt >/dev/null
grep -E "Maximum resident set size|Elapsed" time.txt

echo "== N = 50,000,000 against N = 10,000,000"
bound="$(python3 -c 'import math; print(5 * math.log(5e7) / math.log(1e7))')"
hyperfine --style basic --runs 1 -L round "$list" --prepare 'rm -f OUT.TXT' \
  --export-json growth.json \
  "$binary map50m.pud out.txt </dev/null >/dev/null" \
  "$binary map10m.pud out.txt </dev/null >/dev/null"
summarise growth.json "50M" "10M" "$bound"
