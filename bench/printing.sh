#!/usr/bin/env bash
# Printing a listing of 10,000,000 units, against a reference build of the
# program (the one before the report of a print job was kept whole in a
# temporary file), the two run alternately by bench/alternate.py.
#
# The spooler client is a stand-in on PATH that copies its input into a
# spool file, as a print server does; the two builds differ only in when it
# starts (with the report's first block, or once the report is complete).
#
# Usage: bench/printing.sh REFERENCE_BINARY [BUILD_DIR] [RUNS]
#   BUILD_DIR defaults to build/release, RUNS (alternations) to 5. Needs
#   python3 and GNU time, and about 2 GB of space in the temporary directory
#   (the map, the report kept for the print job and the spooled copy).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
reference="$(realpath "$1")"
build="$(cd "${2:-$here/../build/release}" && pwd)"
runs="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bench/unit_map_generator" 10000000 "$work/map10m.pud" "" 1
mkdir "$work/bin"
printf '#!/bin/sh\nexec cat >"%s/spooled"\n' "$work" >"$work/bin/lp"
chmod 0755 "$work/bin/lp"

run() {
  echo "rm -f spooled && PATH=$work/bin:\$PATH TMPDIR=$work $1 map10m.pud prn </dev/null >/dev/null"
}
python3 "$here/alternate.py" --runs "$runs" --cwd "$work" \
  "$(run "$reference")" "$(run "$build/src/keldorscan")"

# The last print holds the listing: one line per unit after the player block.
lines="$(tr -d '\r' <"$work/spooled" | wc -l)"
echo "spooled report: $lines lines"
[ "$lines" -ge 10000000 ]
