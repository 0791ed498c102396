#!/usr/bin/env bash
# The tile loop, timed with hyperfine against a reference command in the
# same run, in rounds that alternate which command goes first:
#  1. a full 128 x 128 map against `cat` of the same file (the cost of
#     starting a process and reading the file);
#  2. a 128 x 128 map whose tile data is missing (16,385 failed reads, each
#     reported on the console, which goes to /dev/null) against
#     `head -c N /dev/zero` writing as many bytes to /dev/null;
#  3. the program on an empty map file against the same `cat`: the floor of
#     the program's own start, report and summary, with no tile to read;
#  4. a realistic 128 x 128 map (every tile varied, every header and player
#     section, 2,000 units) against `cat` of it.
# Prints each round's medians and the median of the rounds' ratios.
# Usage: bench/terrain.sh [BUILD_DIR] [ROUNDS]   (needs hyperfine and python3;
# BUILD_DIR defaults to build/release and must hold tools/make_examples)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
rounds="${2:-6}"
binary="$build/src/keldorscan"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tools/make_examples" --bench "$work"
cd "$work"
: >empty.pud
consoleBytes="$("$binary" terrain-128-no-tiles.pud out.txt </dev/null | wc -c)"
rm -f OUT.TXT
echo "console output of the map without tile data: $consoleBytes bytes"

compare() {  # name reference candidate
  local name="$1" reference="$2" candidate="$3" round
  for round in $(seq "$rounds"); do
    local first="$reference" second="$candidate"
    if ((round % 2 == 0)); then first="$candidate" second="$reference"; fi
    hyperfine -N --style none --warmup 5 --runs 60 --prepare "rm -f OUT.TXT" \
      --export-json "$name-$round.json" "$first" "$second" >/dev/null
  done
  python3 - "$name" "$rounds" "$reference" "$candidate" <<'PY'
import json, statistics, sys
name, rounds, reference, candidate = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ratios = []
for r in range(1, rounds + 1):
    medians = {res["command"]: res["median"] for res in json.load(open(f"{name}-{r}.json"))["results"]}
    ratios.append(medians[candidate] / medians[reference])
    print(f"  round {r}: reference {medians[reference]*1000:.2f} ms, "
          f"candidate {medians[candidate]*1000:.2f} ms, ratio {ratios[-1]:.2f}")
print(f"{name}: {candidate}  vs  {reference}")
print(f"{name}: median ratio {statistics.median(ratios):.2f} over {rounds} rounds")
PY
}

compare full "cat terrain-128.pud" "$binary terrain-128.pud out.txt"
compare no-tiles "head -c $consoleBytes /dev/zero" "$binary terrain-128-no-tiles.pud out.txt"
compare floor "cat terrain-128.pud" "$binary empty.pud out.txt"
compare varied "cat varied-128.pud" "$binary varied-128.pud out.txt"
