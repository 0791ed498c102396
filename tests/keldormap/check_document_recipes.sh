#!/usr/bin/env bash
# Runs the README's four recipes for map documents as the README gives them,
# on copies of the example maps: every map's description changed with jq, a
# new map built from the document written by hand (which must be the one the
# end-to-end test builds), a damaged map's gap entries dropped, and a new map
# made by keldormap new:
#
#   tests/keldormap/check_document_recipes.sh README KELDORMAP KELDORSCAN EXAMPLES_DIR HAND_WRITTEN_DIR
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 README KELDORMAP KELDORSCAN EXAMPLES_DIR HAND_WRITTEN_DIR" >&2
  exit 2
fi
readme=$(realpath "$1") keldormap=$(realpath "$2") keldorscan=$(realpath "$3")
examples=$(realpath "$4") hand_written=$(realpath "$5")

# shellcheck source=tests/keldormap/readme_blocks.sh
. "$(dirname "$0")/readme_blocks.sh"
command -v jq >/dev/null || fail "the recipes use jq: apt-get install -y jq"

work=$(mktemp -d "${TMPDIR:-/tmp}/keldormap-recipes.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/maps"
ln -s "$keldormap" "$work/bin/keldormap"
ln -s "$keldorscan" "$work/bin/keldorscan"
export PATH="$work/bin:$PATH"
cd "$work"

# Every map's description.
recipe=$(readme_block 'for map in maps/*.pud; do')
[ -n "$recipe" ] || fail "the README has no recipe that starts with 'for map in maps/*.pud; do'"
cp "$examples/example.pud" "$examples/full.pud" maps/
bash -euo pipefail -c "$recipe" || fail "the description recipe failed"
for map in maps/*.pud; do
  [ "$(keldormap info "$map" | jq -r '[.description, .complete] | @tsv')" = $'Tournament 2027\ttrue' ] ||
    fail "$map did not get its new description, or is no longer sound"
  # Nothing else changed: the documents differ in that one line.
  changed=$(diff <(keldormap dump --pretty "$examples/${map#maps/}") <(keldormap dump --pretty "$map") |
    grep -c '^[<>]') || true
  [ "$changed" = 2 ] || fail "$map changed in $changed lines of its document, not 2"
done

# The document written by hand.
readme_block '{"sections": [' >new-map.json
[ -s new-map.json ] || fail "the README has no document that starts with '{\"sections\": ['"
cmp -s new-map.json "$hand_written/new-map.json" ||
  fail "the README's document is not tests/keldormap/hand-written/new-map.json"
recipe=$(readme_block 'keldormap build -o new.pud new-map.json')
bash -euo pipefail -c "$recipe" >/dev/null || fail "the new map's recipe failed"
cmp -s NEW.TXT "$hand_written/NEW-REPORT.TXT" || fail "the new map's report is not NEW-REPORT.TXT"

# The damaged map mended.
cp "$examples/damaged.pud" .
recipe=$(readme_block 'keldormap dump damaged.pud')
# Without pipefail, as the README says: dump of a damaged map is status 1.
bash -eu -c "$recipe" || fail "the mending recipe failed"
[ "$(keldormap dump damaged.pud | jq '[.sections[] | select(has("gap"))] | length')" = 1 ] ||
  fail "the damaged example has not one gap"
[ "$(keldormap dump mended.pud | jq '[.sections[] | select(has("gap"))] | length')" = 0 ] ||
  fail "mended.pud still has a gap"
[ $(($(stat -c %s damaged.pud) - $(stat -c %s mended.pud))) = 43 ] ||
  fail "mended.pud is not the damaged map less its 40 stray bytes and 3 after its last record"
keldormap info mended.pud | jq -e '.complete' >/dev/null || fail "mended.pud is not complete"

# A new map, made and built.
recipe=$(readme_block 'keldormap new --rows 32')
[ -n "$recipe" ] || fail "the README has no recipe that starts with 'keldormap new --rows 32'"
bash -euo pipefail -c "$recipe" || fail "the new map's recipe failed"
[ "$(keldormap info winter.pud | jq -c '[.complete, .size.columns, .tileset.name, .playersInPlay]')" = \
  '[true,96,"winter",[1,3]]' ] || fail "winter.pud is not the sound 32 x 96 winter map of players 1 and 3"
keldormap build -o draft.pud draft.json || fail "draft.json does not build"
echo "the README's four recipes for map documents work as given"
