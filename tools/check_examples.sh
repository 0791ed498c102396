#!/usr/bin/env bash
# Regenerates the example maps and their reports in a temporary directory and
# compares them byte for byte with the ones in examples/:
#
#   tools/check_examples.sh GENERATOR KELDORSCAN EXAMPLES_DIR
#
# GENERATOR DIR writes the maps NAME.pud into DIR; the report of each is
# what `keldorscan NAME.pud NAME-report.txt </dev/null` writes, that is
# NAME-REPORT.TXT. With UPDATE_EXAMPLES=1 the maps and reports in
# EXAMPLES_DIR are rewritten instead, for review with git diff.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 GENERATOR KELDORSCAN EXAMPLES_DIR" >&2
  exit 2
fi
generator=$(realpath "$1") keldorscan=$(realpath "$2") examples=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/keldorscan-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$generator" "$work"
shopt -s nullglob
maps=("$work"/*.pud)
if [ ${#maps[@]} -eq 0 ]; then
  echo "FAILED: $generator wrote no map" >&2
  exit 1
fi

for map in "${maps[@]}"; do
  name=$(basename "$map" .pud)
  status=0
  (cd "$work" && "$keldorscan" "$name.pud" "$name-report.txt" </dev/null >/dev/null 2>"$name.errors") ||
    status=$?
  if [ "$status" -ne 0 ] || [ -s "$work/$name.errors" ]; then
    cat "$work/$name.errors" >&2
    echo "FAILED: the run on $name.pud ended with status $status" >&2
    exit 1
  fi
done

report_of() { echo "$(basename "$1" .pud | tr '[:lower:]' '[:upper:]')-REPORT.TXT"; }

if [ "${UPDATE_EXAMPLES:-0}" = 1 ]; then
  for map in "${maps[@]}"; do
    cp "$map" "$examples/"
    cp "$work/$(report_of "$map")" "$examples/"
  done
  echo "rewrote ${#maps[@]} example maps and their reports in $examples"
  exit 0
fi

failed=0
for map in "${maps[@]}"; do
  for file in "$(basename "$map")" "$(report_of "$map")"; do
    if ! cmp -s "$work/$file" "$examples/$file"; then
      echo "FAILED: examples/$file is not what the generator and the program make now" \
        "(UPDATE_EXAMPLES=1 ctest -R examples rewrites it)" >&2
      failed=1
    fi
  done
done
# Every committed map must still come from the generator.
for committed in "$examples"/*.pud; do
  if [ ! -e "$work/$(basename "$committed")" ]; then
    echo "FAILED: examples/$(basename "$committed") is no longer made by the generator" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "${#maps[@]} example maps and their reports are current"
