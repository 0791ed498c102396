#!/usr/bin/env bash
# Regenerates the example maps, their reports, their info and their pictures
# in a temporary directory and compares them byte for byte with the ones in
# examples/:
#
#   tools/check_examples.sh GENERATOR KELDORSCAN KELDORMAP EXAMPLES_DIR
#
# GENERATOR DIR writes the maps NAME.pud into DIR; the report of each is
# what `keldorscan NAME.pud NAME-report.txt </dev/null` writes, that is
# NAME-REPORT.TXT, and its info what `keldormap info --pretty NAME.pud`
# writes, NAME.info.json, and its picture what `keldormap picture NAME.pud`
# writes, NAME.png, and its map document what `keldormap dump --pretty
# NAME.pud` writes, NAME.map.json, which `keldormap build` must make back
# into NAME.pud byte for byte; beside them legend.png, what `keldormap picture
# --legend` draws. pngcheck must find no fault in any picture. With
# UPDATE_EXAMPLES=1 the maps, reports, info and pictures in EXAMPLES_DIR are
# rewritten instead, for review with git diff.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 GENERATOR KELDORSCAN KELDORMAP EXAMPLES_DIR" >&2
  exit 2
fi
generator=$(realpath "$1") keldorscan=$(realpath "$2") keldormap=$(realpath "$3") examples=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/keldorscan-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$generator" "$work"
shopt -s nullglob
maps=("$work"/*.pud)
# The info of a map holds its file's modification time: one fixed time, so
# that the info written is the same on every run.
touch -d '2000-01-01T00:00:00Z' "${maps[@]}"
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
  # A damaged map is status 1, and one line on the error output says so.
  status=0
  (cd "$work" && "$keldormap" info --pretty "$name.pud" >"$name.info.json" 2>"$name.errors") ||
    status=$?
  if [ "$status" -gt 1 ] || { [ "$status" -eq 1 ] && [ "$(wc -l <"$work/$name.errors")" -ne 1 ]; }; then
    cat "$work/$name.errors" >&2
    echo "FAILED: keldormap info on $name.pud ended with status $status" >&2
    exit 1
  fi
  # A damaged map's document is whole, with status 1.
  status=0
  (cd "$work" && "$keldormap" dump -q --pretty "$name.pud" >"$name.map.json") || status=$?
  [ "$status" -le 1 ] || {
    echo "FAILED: keldormap dump of $name.pud ended with status $status" >&2
    exit 1
  }
  # (A damaged map is made as it was only when asked, with status 1.)
  status=0
  (cd "$work" && "$keldormap" build -q --allow-problems -o "$name.built" "$name.map.json") ||
    status=$?
  if [ "$status" -gt 1 ] || ! cmp "$work/$name.pud" "$work/$name.built"; then
    echo "FAILED: keldormap build of the dump of $name.pud did not make $name.pud" >&2
    exit 1
  fi
  rm "$work/$name.built"
  status=0
  (cd "$work" && "$keldormap" picture "$name.pud" 2>"$name.errors") || status=$?
  if [ "$status" -gt 1 ] || { [ "$status" -eq 1 ] && [ "$(wc -l <"$work/$name.errors")" -ne 1 ]; }; then
    cat "$work/$name.errors" >&2
    echo "FAILED: keldormap picture on $name.pud ended with status $status" >&2
    exit 1
  fi
done
"$keldormap" picture --legend -o "$work/legend.png"
command -v pngcheck >/dev/null ||
  { echo "FAILED: the pictures are checked with pngcheck: apt-get install -y pngcheck" >&2; exit 1; }
pngcheck -q "$work"/*.png || { echo "FAILED: pngcheck found a fault in a picture" >&2; exit 1; }

report_of() { echo "$(basename "$1" .pud | tr '[:lower:]' '[:upper:]')-REPORT.TXT"; }

if [ "${UPDATE_EXAMPLES:-0}" = 1 ]; then
  for map in "${maps[@]}"; do
    cp "$map" "$examples/"
    cp "$work/$(report_of "$map")" "$examples/"
    cp "$work/$(basename "$map" .pud).info.json" "$work/$(basename "$map" .pud).png" \
      "$work/$(basename "$map" .pud).map.json" "$examples/"
  done
  cp "$work/legend.png" "$examples/"
  echo "rewrote ${#maps[@]} example maps, their reports, info, pictures and documents in $examples"
  exit 0
fi

failed=0
for map in "${maps[@]}"; do
  for file in "$(basename "$map")" "$(report_of "$map")" "$(basename "$map" .pud).info.json" \
    "$(basename "$map" .pud).png" "$(basename "$map" .pud).map.json"; do
    if ! cmp -s "$work/$file" "$examples/$file"; then
      echo "FAILED: examples/$file is not what the generator and the program make now" \
        "(UPDATE_EXAMPLES=1 ctest -R examples rewrites it)" >&2
      failed=1
    fi
  done
done
if ! cmp -s "$work/legend.png" "$examples/legend.png"; then
  echo "FAILED: examples/legend.png is not what keldormap picture --legend draws now" \
    "(UPDATE_EXAMPLES=1 ctest -R examples rewrites it)" >&2
  failed=1
fi
# Every committed map must still come from the generator.
for committed in "$examples"/*.pud; do
  if [ ! -e "$work/$(basename "$committed")" ]; then
    echo "FAILED: examples/$(basename "$committed") is no longer made by the generator" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "${#maps[@]} example maps, their reports, info, pictures and documents, and the legend are current"
