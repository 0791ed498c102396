#!/usr/bin/env bash
# keldormap info timed against reference commands in the same run, each
# pair run alternately (bench/alternate.py):
#  1. a corpus of 10,000 maps (bench/CorpusGenerator.cpp) walked with -r,
#     against `find | xargs cat` of the same files; then with -j 1; then
#     against the README's `xargs -P` recipe for keldorscan on a copy;
#  2. one 128 x 128 map with every section and 2,000 units
#     (tools/make_examples --bench) against `cat` of it;
#  3. the peak resident memory of info on a map of 50,000,000 units
#     (bench/UnitMapGenerator.cpp, 400 MB).
# Usage: bench/keldormap-info.sh [BUILD_DIR] [RUNS]   (needs python3; the
# maps go to a temporary directory under $TMPDIR, about 1.2 GB)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-5}"
keldormap="$build/src/keldormap"
keldorscan="$build/src/keldorscan"
work="$(mktemp -d "${TMPDIR:-/tmp}/keldormap-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/bench/corpus_generator" corpus 10000
echo "corpus: $(find corpus -type f | wc -l) maps, $(du -sm corpus | cut -f1) MB"
# A damaged map makes the status 1: that is the expected outcome here.
info="$keldormap info -r corpus >/dev/null 2>&1; [ \$? -le 1 ]"
alternate() { python3 "$here/alternate.py" --runs "$runs" --warmup 1 "$@"; }

echo "== the corpus, against cat"
alternate 'find corpus -type f -print0 | xargs -0 cat >/dev/null' "$info"
echo "== the corpus with -j 1, against cat"
alternate 'find corpus -type f -print0 | xargs -0 cat >/dev/null' \
  "$keldormap info -r -j 1 corpus >/dev/null 2>&1; [ \$? -le 1 ]"
echo "== the corpus, against the README's recipe for keldorscan (on a copy)"
cp -r corpus recipe
alternate "find recipe -iname '*.pud' -type f -print0 |
  xargs -0 -P \"\$(nproc)\" -n 1 sh -c '
    printf \"y\\n\" | $keldorscan \"\$1\" \"\${1%.*}.txt\" >\"\${1%.*}.log\" ||
      { echo \"\$1: exit status \$?\" >&2; exit 1; }' sh" "$info"
rm -rf recipe

echo "== one 128 x 128 map with 2,000 units, against cat"
"$build/tools/make_examples" --bench .
alternate 'cat varied-128.pud >/dev/null' "$keldormap info varied-128.pud >/dev/null"

echo "== a map of 50,000,000 units: peak resident memory"
"$build/bench/unit_map_generator" 50000000 units-50m.pud
/usr/bin/time -f "keldormap info, 50,000,000 units: %e s, peak RSS %M KiB" \
  sh -c "$keldormap info units-50m.pud | wc -c"
