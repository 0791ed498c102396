#!/usr/bin/env bash
# Runs the README's recipe for a folder of maps, exactly as the README gives
# it, on copies of the example maps, and checks that every map got its own
# report, equal to the example's, and that a map that cannot be read is
# reported without stopping the others. The manual page must give the same
# recipe:
#
#   tests/package/check_parallel_recipe.sh README MANUAL_PAGE KELDORSCAN EXAMPLES_DIR
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 README MANUAL_PAGE KELDORSCAN EXAMPLES_DIR" >&2
  exit 2
fi
readme=$1 manual_page=$2 keldorscan=$(realpath "$3") examples=$(realpath "$4")

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The recipe: the shell block of the README that starts with `find maps`.
recipe=$(awk '/^```/ { if (inside) exit; next } /^find maps / { inside = 1 } inside' "$readme")
[ -n "$recipe" ] || fail "the README has no recipe that starts with 'find maps'"
# The same lines in the formatted manual page, less the indent of the first.
command -v groff >/dev/null 2>&1 || fail "groff is needed; install: apt-get install -y groff-base"
in_manual_page=$(groff -man -Tascii -P-cbou -rLL=100n "$manual_page" 2>/dev/null | awk '
  !inside && /^ *find maps / { inside = 1; match($0, /^ */); indent = RLENGTH }
  inside { print substr($0, indent + 1); if (/ sh$/) exit }')
[ "$in_manual_page" = "$recipe" ] ||
  fail "the manual page's recipe differs from the README's:"$'\n'"$in_manual_page"

work=$(mktemp -d "${TMPDIR:-/tmp}/keldorscan-recipe.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/maps/north" "$work/maps/south"
ln -s "$keldorscan" "$work/bin/keldorscan"
cp "$examples/example.pud" "$work/maps/Example.pud"
cp "$examples/full.pud" "$work/maps/north/full.pud"
cp "$examples/damaged.pud" "$work/maps/south/damaged.PUD"
# An old report that the recipe replaces.
echo "an old report" >"$work/maps/north/FULL.TXT"
# A name longer than the 64 characters a name may hold: the program looks
# for a file that does not exist, and the run fails.
long=$work/maps/south/a-map-whose-path-is-longer-than-the-sixty-four-characters-a-name-holds.pud
cp "$examples/example.pud" "$long"

status=0
(cd "$work" && PATH="$work/bin:$PATH" bash -c "$recipe" 2>"$work/errors") || status=$?
[ "$status" -eq 123 ] || fail "the recipe ended with status $status, not 123 for the failed run"
grep -q "^maps/south/a-map-whose-path.*: exit status 255$" "$work/errors" ||
  fail "the failed run was not named on the error output: $(cat "$work/errors")"

for report in maps/EXAMPLE.TXT:EXAMPLE-REPORT.TXT maps/north/FULL.TXT:FULL-REPORT.TXT \
  maps/south/DAMAGED.TXT:DAMAGED-REPORT.TXT; do
  cmp -s "$work/${report%%:*}" "$examples/${report##*:}" ||
    fail "${report%%:*} is not the report of its map"
done
grep -q "FILE STATUS IS: +4610" "$work/maps/south/damaged.log" ||
  fail "the console output of the damaged map is not in its log"
echo "the README's recipe wrote every report and named the run that failed"
