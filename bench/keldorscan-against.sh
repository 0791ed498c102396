#!/usr/bin/env bash
# keldorscan of one build against keldorscan of another (an earlier commit,
# built in a scratch worktree), the two run alternately by bench/alternate.py
# on the workloads of keldorscan's own benchmarks: the realistic and the full
# 128 x 128 maps and the one without tile data (tools/make_examples --bench),
# 256 MiB of bytes holding no known section, and 1,000,000 units. Each line
# of the result is the ratio candidate / reference; the instructions of each
# (valgrind --tool=callgrind, which do not depend on the machine's load) are
# counted for the realistic map.
# Usage: bench/keldorscan-against.sh CANDIDATE_BUILD REFERENCE_BUILD [RUNS]
# (needs python3 and valgrind; CANDIDATE_BUILD must hold tools/make_examples
# and bench/unit_map_generator)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
candidate="$(cd "$1" && pwd)/src/keldorscan"
reference="$(cd "$2" && pwd)/src/keldorscan"
runs="${3:-200}"
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tools/make_examples" --bench "$work" >/dev/null
python3 "$here/make_unknown_bytes.py" "$work/unknown.pud" $((1 << 28))
"$build/bench/unit_map_generator" 1000000 "$work/units-1m.pud" >/dev/null
alternate() {
  python3 "$here/alternate.py" --cwd "$work" --prepare "rm -f OUT.TXT" "$@"
}
for map in varied-128.pud terrain-128.pud terrain-128-no-tiles.pud; do
  echo "== $map ($(uptime))"
  alternate --runs "$runs" --warmup 20 --direct "$reference $map out.txt" "$candidate $map out.txt"
done
echo "== 256 MiB holding no known section ($(uptime))"
alternate --runs 10 --warmup 2 "$reference unknown.pud out.txt >/dev/null" \
  "$candidate unknown.pud out.txt >/dev/null"
echo "== 1,000,000 units ($(uptime))"
alternate --runs 10 --warmup 2 "$reference units-1m.pud out.txt >/dev/null" \
  "$candidate units-1m.pud out.txt >/dev/null"

instructions() {  # the command's instructions, as callgrind counts them
  (cd "$work" && rm -f OUT.TXT &&
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p')
}
before="$(instructions "$reference" varied-128.pud out.txt)"
after="$(instructions "$candidate" varied-128.pud out.txt)"
python3 -c "import sys; r, c = int(sys.argv[1]), int(sys.argv[2]); \
print(f'instructions, varied-128.pud: reference {r:,}, candidate {c:,}, ratio {c / r:.3f}')" \
  "$before" "$after"
