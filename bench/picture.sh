#!/usr/bin/env bash
# keldormap picture, timed with hyperfine against `cat` of the same map in
# the same run, in rounds that alternate which command goes first:
#  1. a 128 x 128 map of varied tiles with 2,000 units (varied-128.pud) at
#     the default scale (512 x 512 pixels), the image to standard output
#     (/dev/null);
#  2. the same at scale 16 (2048 x 2048 pixels);
#  3. the same at the default scale into a file, as without -o: written
#     beside its name, flushed to the disk and renamed into place.
# Prints each round's medians and the median of the rounds' ratios.
# Usage: bench/picture.sh [BUILD_DIR] [ROUNDS]   (needs hyperfine and python3;
# BUILD_DIR defaults to build/release and must hold tools/make_examples)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
rounds="${2:-6}"
binary="$build/src/keldormap"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tools/make_examples" --bench "$work"
cd "$work"
"$binary" picture -o varied-128.png varied-128.pud
"$binary" picture -s 16 -o varied-128-16.png varied-128.pud
echo "picture at scale 4: $(wc -c <varied-128.png) bytes; at scale 16: $(wc -c <varied-128-16.png) bytes"

compare() {  # name reference candidate
  local name="$1" reference="$2" candidate="$3" round
  for round in $(seq "$rounds"); do
    local first="$reference" second="$candidate"
    if ((round % 2 == 0)); then first="$candidate" second="$reference"; fi
    hyperfine -N --style none --warmup 5 --runs 60 \
      --export-json "$name-$round.json" "$first" "$second" >/dev/null
  done
  python3 - "$name" "$rounds" "$reference" "$candidate" <<'PY'
import json, statistics, sys
name, rounds, reference, candidate = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ratios, times = [], []
for r in range(1, rounds + 1):
    medians = {res["command"]: res["median"] for res in json.load(open(f"{name}-{r}.json"))["results"]}
    ratios.append(medians[candidate] / medians[reference])
    times.append(medians[candidate])
    print(f"  round {r}: reference {medians[reference]*1000:.2f} ms, "
          f"candidate {medians[candidate]*1000:.2f} ms, ratio {ratios[-1]:.2f}")
print(f"{name}: {candidate}  vs  {reference}")
print(f"{name}: median ratio {statistics.median(ratios):.2f}, "
      f"median time {statistics.median(times)*1000:.2f} ms over {rounds} rounds")
PY
}

compare scale-4 "cat varied-128.pud" "$binary picture -o - varied-128.pud"
compare scale-16 "cat varied-128.pud" "$binary picture -s 16 -o - varied-128.pud"
compare scale-4-file "cat varied-128.pud" "$binary picture -o out.png varied-128.pud"
