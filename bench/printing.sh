#!/usr/bin/env bash
# Printing a listing of 10,000,000 units: the report kept whole in a
# temporary file and handed to lp at the end, against the report handed to
# lp through a pipe as it is written (as before the temporary file), the two
# run alternately by bench/alternate.py.
#
# The reference is the same program with TMPDIR naming a missing directory:
# with no temporary file it prints through the pipe (the listing's sort needs
# no work file at this size). Given REFERENCE_BINARY, the reference is that
# binary instead, with the same TMPDIR as the candidate (for a build from
# before the change).
#
# The spooler client is a stand-in on PATH that copies its input into a
# spool file, as a print server does.
#
# Usage: bench/printing.sh [BUILD_DIR] [RUNS] [REFERENCE_BINARY]
#   BUILD_DIR defaults to build/release, RUNS (alternations) to 5. Needs
#   python3 and GNU time, and about 2 GB of space in the temporary directory
#   (the map, the report kept for the print job and the spooled copy).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bench/unit_map_generator" 10000000 "$work/map10m.pud" "" 1
mkdir "$work/bin"
printf '#!/bin/sh\nexec cat >"%s/spooled"\n' "$work" >"$work/bin/lp"
chmod 0755 "$work/bin/lp"

run() {
  echo "rm -f spooled && PATH=$work/bin:\$PATH TMPDIR=$2 $1 map10m.pud prn </dev/null >/dev/null 2>&1"
}
candidate="$(run "$build/src/keldorscan" "$work")"
if [ $# -ge 3 ]; then
  reference="$(run "$(realpath "$3")" "$work")"
else
  reference="$(run "$build/src/keldorscan" "$work/missing")"
fi
python3 "$here/alternate.py" --runs "$runs" --cwd "$work" "$reference" "$candidate"

# The last print holds the listing: one line per unit after the player block.
lines="$(tr -d '\r' <"$work/spooled" | wc -l)"
echo "spooled report: $lines lines"
[ "$lines" -ge 10000000 ]
