#!/usr/bin/env bash
# Runs the README's recipe for maps in git as the README gives it, in a new
# repository: a map committed, one of its units moved, and git diff must
# show exactly that unit's line changed; keldormap diff of the committed
# version and the new one, as the README gives it, must tell the one move.
#
#   tests/keldormap/check_git_recipe.sh README KELDORMAP EXAMPLES_DIR
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 README KELDORMAP EXAMPLES_DIR" >&2
  exit 2
fi
readme=$(realpath "$1") keldormap=$(realpath "$2") examples=$(realpath "$3")

# shellcheck source=tests/keldormap/readme_blocks.sh
. "$(dirname "$0")/readme_blocks.sh"
command -v git >/dev/null || fail "the recipe needs git: apt-get install -y git"
command -v jq >/dev/null || fail "the test moves a unit with jq: apt-get install -y jq"

work=$(mktemp -d "${TMPDIR:-/tmp}/keldormap-git.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/repo"
ln -s "$keldormap" "$work/bin/keldormap"
export PATH="$work/bin:$PATH"
# A repository of its own, with none of the user's or the system's settings.
export HOME="$work" GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.com
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.com
cd "$work/repo"
git init -q .

recipe=$(readme_block "echo '*.pud diff=keldormap' >> .gitattributes")
[ -n "$recipe" ] || fail "the README has no recipe that starts with echo '*.pud diff=keldormap'"
bash -euo pipefail -c "$recipe" || fail "the recipe failed"

cp "$examples/example.pud" map.pud
git add .gitattributes map.pud
git commit -q -m "a map"

# The first unit one tile to the east.
x=$(keldormap dump map.pud | jq '[.sections[] | select(.tag == "UNIT")][0].units[0].x')
keldormap dump map.pud |
  jq -c '(first(.sections[] | select(.tag == "UNIT")) | .units[0].x) |= . + 1' |
  keldormap build -o moved.pud -
mv moved.pud map.pud

changes=$(git diff map.pud | grep '^[-+]' | grep -v '^\(---\|+++\) ') || true
[ "$(printf '%s\n' "$changes" | wc -l)" = 2 ] ||
  fail "git diff shows other than one line changed:"$'\n'"$(git diff map.pud)"
removed=$(printf '%s\n' "$changes" | sed -n 1p) added=$(printf '%s\n' "$changes" | sed -n 2p)
case "$removed" in -*"{\"x\": $x, "*) ;; *) fail "the removed line is not the unit at x $x: $removed" ;; esac
case "$added" in +*"{\"x\": $((x + 1)), "*) ;; *) fail "the added line is not the unit moved: $added" ;; esac
[ "${removed#*\"y\"}" = "${added#*\"y\"}" ] || fail "the unit's line changed beyond its x: $removed / $added"

# The README's diff of the committed map and the map as it stands, on this
# repository's map.
recipe=$(readme_block 'keldormap diff <(git show HEAD:')
[ -n "$recipe" ] || fail "the README has no recipe that starts with 'keldormap diff <(git show HEAD:'"
status=0
told=$(bash -c "${recipe//maps\/forest.pud/map.pud}") || status=$?
[ "$status" = 1 ] || fail "keldormap diff of the two versions ended with status $status, not 1"
case "$told" in "unit moved: "*" from $x,"*" to $((x + 1)),"*) ;; *) fail "keldormap diff told: $told" ;; esac
[ "$(printf '%s\n' "$told" | wc -l)" = 1 ] || fail "keldormap diff told more than the move: $told"
echo "git diff shows the moved unit as one changed line, and keldormap diff tells the move"
