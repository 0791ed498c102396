#!/usr/bin/env bash
# What the Release hardening costs: the hardened program against the same
# source built with -DKELDORSCAN_HARDENING=OFF as the reference, run
# alternately in the same run on the three workloads of the speed targets:
#  1. 1 GiB of bytes holding no known section (the pass over unknown bytes);
#  2. a full 128 x 128 map (start, tile loop, report), 60 runs a round;
#  3. 10,000,000 units (reading, sorting and writing the listing).
# Prints each comparison's medians and their ratio (hardened / unhardened).
# Usage: bench/hardening.sh HARDENED_BUILD UNHARDENED_BUILD [ROUNDS]
#   The unhardened build: cmake -S . -B build/unhardened -DCMAKE_BUILD_TYPE=Release
#   -DKELDORSCAN_HARDENING=OFF -DKELDORSCAN_TESTS=ON, then build it. Both must
#   hold tools/make_examples and bench/unit_map_generator. Needs hyperfine and
#   python3, and about 2.5 GB in the temporary directory.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 HARDENED_BUILD UNHARDENED_BUILD [ROUNDS]" >&2
  exit 2
fi
hardened="$(cd "$1" && pwd)/src/keldorscan"
unhardened="$(cd "$2" && pwd)/src/keldorscan"
build="$(cd "$1" && pwd)"
rounds="${3:-6}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== 1 GiB of unknown bytes"
python3 "$here/make_unknown_bytes.py" unknown.pud $((1 << 30))
"$here/alternate.py" --runs 10 --warmup 2 --cwd "$work" \
  "rm -f OUT.TXT; $unhardened unknown.pud out.txt >/dev/null" \
  "rm -f OUT.TXT; $hardened unknown.pud out.txt >/dev/null"
rm unknown.pud

echo "== full 128 x 128 map, $rounds rounds of 60 runs, the first command alternating"
"$build/tools/make_examples" --bench "$work" >/dev/null
for round in $(seq "$rounds"); do
  first="$unhardened" second="$hardened"
  if ((round % 2 == 0)); then first="$hardened" second="$unhardened"; fi
  hyperfine -N --style none --warmup 5 --runs 60 --prepare "rm -f OUT.TXT" \
    --export-json "terrain-$round.json" "$first terrain-128.pud out.txt" \
    "$second terrain-128.pud out.txt" >/dev/null
done
python3 - "$rounds" "$unhardened terrain-128.pud out.txt" "$hardened terrain-128.pud out.txt" <<'PY'
import json, statistics, sys
rounds, reference, candidate = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ratios = []
for r in range(1, rounds + 1):
    medians = {x["command"]: x["median"] for x in json.load(open(f"terrain-{r}.json"))["results"]}
    ratios.append(medians[candidate] / medians[reference])
    print(f"  round {r}: unhardened {medians[reference]*1000:.2f} ms, "
          f"hardened {medians[candidate]*1000:.2f} ms, ratio {ratios[-1]:.3f}")
print(f"median ratio hardened/unhardened over {rounds} rounds: {statistics.median(ratios):.3f}")
PY

echo "== 10,000,000 units"
"$build/bench/unit_map_generator" 10000000 map10m.pud >/dev/null
"$here/alternate.py" --runs 5 --warmup 1 --cwd "$work" \
  "rm -f OUT.TXT; $unhardened map10m.pud out.txt >/dev/null" \
  "rm -f OUT.TXT; $hardened map10m.pud out.txt >/dev/null"
