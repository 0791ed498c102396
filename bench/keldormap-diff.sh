#!/usr/bin/env bash
# keldormap diff of two 128 x 128 maps timed against keldormap dump of one,
# the pair run alternately in the same run (bench/alternate.py --direct):
#  1. an edit: the 128 x 128 map with every section and 2,000 units
#     (tools/make_examples --bench's varied-128.pud) against itself with its
#     description changed, a unit moved, a unit removed and a row of tiles
#     changed;
#  2. two maps that differ in nearly everything: that map against the full
#     128 x 128 terrain map (terrain-128.pud: every tile other, no units).
# Usage: bench/keldormap-diff.sh [BUILD_DIR] [RUNS]   (needs python3)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-200}"
keldormap="$build/src/keldormap"
work="$(mktemp -d "${TMPDIR:-/tmp}/keldormap-diff-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
alternate() {
  python3 "$here/alternate.py" --runs "$runs" --warmup 20 --direct --succeeds-with 1 "$@"
}

"$build/tools/make_examples" --bench .
"$keldormap" dump --codes varied-128.pud | python3 -c '
import json, sys
document = json.load(sys.stdin)
for section in document["sections"]:
    if section.get("tag") == "DESC":
        section["text"] = "An edited map"
    if section.get("tag") == "MTXM":
        section["tiles"][5] = [16] * len(section["tiles"][5])
    if section.get("tag") == "UNIT":
        section["units"][0]["x"] = (section["units"][0]["x"] + 1) % 128
        del section["units"][1000]
json.dump(document, sys.stdout)
' | "$keldormap" build -o varied-128-edited.pud -
echo "the edit, as diff tells it:"
"$keldormap" diff varied-128.pud varied-128-edited.pud || [ $? = 1 ]
echo "lines of the diff of the two different maps: $("$keldormap" diff varied-128.pud terrain-128.pud | wc -l)"

echo "== an edit of a 128 x 128 map: diff of the two against dump of one"
alternate "$keldormap dump -o /dev/null varied-128.pud" \
  "$keldormap diff -o /dev/null varied-128.pud varied-128-edited.pud"
echo "== two different 128 x 128 maps: diff of the two against dump of one"
alternate "$keldormap dump -o /dev/null varied-128.pud" \
  "$keldormap diff -o /dev/null varied-128.pud terrain-128.pud"
echo "== the same, diff --json"
alternate "$keldormap dump -o /dev/null varied-128.pud" \
  "$keldormap diff --json -o /dev/null varied-128.pud terrain-128.pud"
