#!/usr/bin/env bash
# keldormap's start, each figure a ratio against `cat` of the same map run
# alternately with it in the same run (bench/alternate.py --direct: each
# command started by the script itself, without a shell around it, since a
# run takes about a millisecond):
#  1. `info` of one 128 x 128 map with every section and 2,000 units
#     (tools/make_examples --bench: varied-128.pud, 49 KB; 176 KB of JSON);
#  2. `info --format csv` of it, a header and a row;
#  3. `info --fields path,size` of it, which makes no digest;
#  4. `--version`, which reads no map.
# The load average is printed before each: other work on the machine shares
# it.
# Usage: bench/start.sh [BUILD_DIR] [RUNS]   (needs python3; BUILD_DIR defaults
# to build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-400}"
keldormap="$build/src/keldormap"
work="$(mktemp -d "${TMPDIR:-/dev/shm}/keldormap-start-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/tools/make_examples" --bench "$work" >/dev/null
echo "program: $keldormap ($(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown))"
alternate() {
  python3 "$here/alternate.py" --direct --runs "$runs" --warmup 10 --cwd "$work" \
    "cat varied-128.pud" "$1"
}
for candidate in "$keldormap info varied-128.pud" "$keldormap info --format csv varied-128.pud" \
  "$keldormap info --fields path,size varied-128.pud" "$keldormap --version"; do
  echo "== ${candidate#"$keldormap "}, against cat ($(uptime))"
  alternate "$candidate"
done
