#!/usr/bin/env bash
# keldormap catalog of the 10,000-map corpus, timed against keldormap info -r
# of the same corpus in the same run, the two run alternately
# (bench/alternate.py): the catalog writes its site over the site of the run
# before, as a catalog kept up to date does, so each run also removes the old
# site once the new one is in place.
# The corpus and the site are kept in $TMPDIR (default /tmp): with TMPDIR=/dev/shm
# the figure is the program's own, without the disk's speed at taking 1.6 GB a run.
# Usage: bench/catalog.sh [BUILD_DIR] [RUNS] [MAPS]   (needs python3;
# BUILD_DIR defaults to build/release and must hold bench/corpus_generator)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-5}"
maps="${3:-10000}"
binary="$build/src/keldormap"
work="$(mktemp -d "${TMPDIR:-/tmp}/keldormap-catalog-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/bench/corpus_generator" "$work/corpus" "$maps" >/dev/null
echo "corpus: $maps maps, $(du -sh "$work/corpus" | cut -f1)"
# Both commands exit with 1: the corpus holds damaged maps on purpose.
"$binary" catalog -r -o "$work/site" "$work/corpus" 2>/dev/null || [ $? -eq 1 ]
echo "site: $(du -sh "$work/site" | cut -f1) in $(find "$work/site" -type f | wc -l) files"
python3 "$here/alternate.py" --runs "$runs" --warmup 1 --cwd "$work" \
  "'$binary' info -r corpus >/dev/null 2>&1 || [ \$? -eq 1 ]" \
  "'$binary' catalog -r -o site corpus 2>/dev/null || [ \$? -eq 1 ]"
