#!/usr/bin/env bash
# keldormap dump and build timed against reference commands in the same
# run, each pair run alternately (bench/alternate.py):
#  1. the 10,000 maps of the corpus (bench/CorpusGenerator.cpp) one by one,
#     one process a map: dump against info, then build of the dumps against
#     dump;
#  2. one 128 x 128 map with every section and 2,000 units
#     (tools/make_examples --bench): dump against info, build of its dump
#     against dump;
#  3. the peak resident memory of dump and of build on a map of 50,000,000
#     units (bench/UnitMapGenerator.cpp, 400 MB; its document 2.8 GB), and
#     that build gives the map back.
# Usage: bench/keldormap-text.sh [BUILD_DIR] [RUNS] [EVERY]   (needs python3;
# the files go to a temporary directory under $TMPDIR, about 4 GB). With
# EVERY N, the corpus is timed on every Nth of its maps (default 1: all).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-5}"
every="${3:-1}"
keldormap="$build/src/keldormap"
work="$(mktemp -d "${TMPDIR:-/tmp}/keldormap-text-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
alternate() { python3 "$here/alternate.py" --runs "$runs" --warmup 1 "$@"; }

"$build/bench/corpus_generator" corpus 10000
find corpus -type f | sort | awk -v every="$every" '(NR - 1) % every == 0' >maps.txt
echo "corpus: $(find corpus -type f | wc -l) maps, $(du -sm corpus | cut -f1) MB;" \
  "timed on $(wc -l <maps.txt) of them"
mkdir documents
while read -r map; do
  "$keldormap" dump -o "documents/$(basename "$map").json" "$map"
done <maps.txt
find documents -type f | sort >documents.txt
echo "documents: $(du -sm documents | cut -f1) MB"
# One process a map, as a script that handles maps one at a time runs them.
# A damaged map makes info's status 1: that is expected here.
one_by_one() { echo "xargs -d '\\n' -n 1 $keldormap $1 <$2 >/dev/null 2>&1; [ \$? -le 123 ]"; }

echo "== the corpus one map at a time: dump against info"
alternate "$(one_by_one info maps.txt)" "$(one_by_one dump maps.txt)"
echo "== the corpus one map at a time: build of the documents against dump"
# Every document is built and judged; the damaged maps among them are
# written as asked, not refused.
alternate "$(one_by_one dump maps.txt)" "$(one_by_one "build --allow-problems" documents.txt)"

echo "== one 128 x 128 map with 2,000 units: dump against info"
"$build/tools/make_examples" --bench .
"$keldormap" dump -o varied-128.json varied-128.pud
alternate --runs $((runs * 40)) --direct "$keldormap info -o /dev/null varied-128.pud" \
  "$keldormap dump -o /dev/null varied-128.pud"
echo "== the same map: build of its document against dump"
alternate --runs $((runs * 40)) --direct "$keldormap dump -o /dev/null varied-128.pud" \
  "$keldormap build -o /dev/null varied-128.json"

echo "== a map of 50,000,000 units: peak resident memory"
"$build/bench/unit_map_generator" 50000000 units-50m.pud
/usr/bin/time -f "keldormap dump, 50,000,000 units: %e s, peak RSS %M KiB" \
  "$keldormap" dump -o units-50m.json units-50m.pud
echo "document: $(stat -c %s units-50m.json) bytes"
/usr/bin/time -f "keldormap build, 50,000,000 units: %e s, peak RSS %M KiB" \
  "$keldormap" build -o built-50m.pud units-50m.json
cmp units-50m.pud built-50m.pud && echo "build gave the map back byte for byte"
