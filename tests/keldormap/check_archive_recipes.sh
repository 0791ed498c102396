#!/usr/bin/env bash
# Runs the README's and the manual page's recipes for an archive, as they
# give them, on a fixture archive that holds sound maps, damaged maps, maps
# held twice, and maps that cannot be read (a file and a folder that the
# run may not open, a missing file, a folder named x.pud), and compares what
# they print with results written by hand:
#
#   tests/keldormap/check_archive_recipes.sh README MANUAL_PAGE KELDORMAP
#
# Run as root, the recipes run as the user nobody, whom the locked file and
# folder keep out.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 README MANUAL_PAGE KELDORMAP" >&2
  exit 2
fi
readme=$(realpath "$1") manual_page=$(realpath "$2") keldormap=$(realpath "$3")

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
command -v jq >/dev/null || fail "the recipes use jq: apt-get install -y jq"
command -v groff >/dev/null || fail "groff is needed; install: apt-get install -y groff-base"

work=$(mktemp -d "${TMPDIR:-/tmp}/keldormap-archive.XXXXXX")
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
mkdir bin
ln -s "$keldormap" bin/keldormap

# The maps, byte by byte: a map of 2 x 2 tiles, the same with other tiles,
# and a version section that declares 40 bytes and holds 2.
sound_a() { printf 'DIM \4\0\0\0\2\0\2\0MTXM\10\0\0\0PPPPPPPP'; }
sound_b() { printf 'DIM \4\0\0\0\2\0\2\0MTXM\10\0\0\0P\0P\0P\0P\0'; }
mkdir -p archive/copy archive/old archive/x.pud dir.pud
sound_a >archive/a.pud
sound_a >archive/copy/a.pud
sound_b >archive/b.pud
sound_b >archive/old/b.pud
sound_b >archive/locked.pud
printf 'VER (\0\0\0\21\0' >archive/cut.pud
chmod 000 archive/locked.pud archive/x.pud
chmod -R go+rX archive dir.pud bin
chmod go-rwx archive/locked.pud archive/x.pud

as_runner=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || fail "setpriv is needed; install: apt-get install -y util-linux"
  as_runner=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod 777 "$work"
fi

# Runs `recipe` in the work folder with keldormap on the path; it must end
# with `status` and print `expected`.
check() {
  local what=$1 recipe=$2 status=$3 expected=$4
  [ -n "$recipe" ] || fail "no recipe found for: $what"
  local got code=0
  got=$("${as_runner[@]}" env PATH="$work/bin:$PATH" bash -c "$recipe" 2>"$work/errors") ||
    code=$?
  [ "$code" = "$status" ] || {
    cat "$work/errors" >&2
    fail "$what: status $code, not $status: $recipe"
  }
  [ "$got" = "$expected" ] || fail "$what printed
$got
not
$expected
from: $recipe"
}

# The README's line that starts with `start` (its comment is the shell's).
readme_line() {
  awk -v start="$1" 'index($0, start) == 1 { print; exit }' "$readme"
}
# The lines of the manual page's example that start with `start`, as the
# page shows them, to the end of its block.
manual_example() {
  groff -man -Tascii -P-cbou -rLL=200n "$manual_page" 2>/dev/null | awk -v start="$1" '
    !inside && index($0, start) { inside = 1; match($0, /^ */); indent = RLENGTH }
    inside && /^ *$/ { exit }
    inside { print substr($0, indent + 1) }'
}

tab=$'\t'
unreadable="archive/locked.pud${tab}Permission denied${tab}file-unopenable
archive/x.pud${tab}Permission denied${tab}file-unopenable"
if [ ${#as_runner[@]} -eq 0 ] && [ -r archive/locked.pud ]; then
  fail "the run may open a file of mode 000: run as root or as a user it keeps out"
fi

# The quick start, then the same questions over the summary.
check "the archive's objects" "$(readme_line 'keldormap info --summary -r archive > archive.jsonl')" 2 ""
# The objects of two maps named, a missing file and a folder named x.pud.
"${as_runner[@]}" "$keldormap" info --summary missing.pud dir.pud >>archive.jsonl 2>/dev/null &&
  fail "info of a missing file and a folder ended with status 0"
check "the damaged and unreadable maps" "$(readme_line "jq -r 'select(.complete | not) | .path' archive.jsonl")" 0 \
  "archive/cut.pud
archive/locked.pud
archive/x.pud
missing.pud
dir.pud"
check "the maps held twice" "$(readme_line "jq -rs 'map(select(.sha256))")" 0 \
  "archive/a.pud${tab}archive/copy/a.pud
archive/b.pud${tab}archive/old/b.pud"

# What is wrong with each map, as path, error and codes.
codes="jq -r '[.path, .error // \"\", (.problems | map(.code) | join(\",\"))] | @tsv'"
check "what is wrong" "$(readme_line "keldormap info -r archive | jq -c 'select(.complete == false)") | $codes" 0 \
  "archive/cut.pud${tab}${tab}section-cut-short
$unreadable"
check "the summary" "$(readme_line 'keldormap info --summary -r archive > summary.jsonl')" 2 ""
"${as_runner[@]}" "$keldormap" info --summary missing.pud dir.pud >>summary.jsonl 2>/dev/null || true
check "the files held twice" "$(readme_line "jq -rs 'map(select(.sha256)) | group_by(.sha256) | map(map(.path) | select(length > 1)) | sort[] | @tsv' summary.jsonl")" 0 \
  "archive/a.pud${tab}archive/copy/a.pud
archive/b.pud${tab}archive/old/b.pud"
check "the maps cut short" "$(readme_line "jq -r 'select(any(.problems[]; .code == \"section-cut-short\")) | .path' summary.jsonl")" 0 \
  "archive/cut.pud"
check "a table of the archive" "$(readme_line 'keldormap info -r --format csv archive > archive.csv')" 2 ""
[ "$(cut -d, -f1 archive.csv | tr '\n' ' ')" = "path archive/a.pud archive/b.pud archive/copy/a.pud archive/cut.pud archive/locked.pud archive/old/b.pud archive/x.pud " ] ||
  fail "archive.csv does not hold a row for each map: $(cut -d, -f1 archive.csv)"

# The manual page's examples, as it shows them.
check "the manual page's names and descriptions" "$(manual_example 'keldormap info -r maps |' | sed 's/ maps / archive /')" 0 \
  "archive/a.pud${tab}
archive/b.pud${tab}
archive/copy/a.pud${tab}
archive/cut.pud${tab}
archive/locked.pud${tab}
archive/old/b.pud${tab}
archive/x.pud${tab}"
check "the manual page's damaged maps" "$(manual_example 'keldormap info -r archive |') | $codes" 0 \
  "archive/cut.pud${tab}${tab}section-cut-short
$unreadable"
rm summary.jsonl
# Its status is the last command's, jq's.
check "the manual page's maps held twice" "$(manual_example 'keldormap info --summary -r archive > summary.jsonl')" 0 \
  "archive/a.pud${tab}archive/copy/a.pud
archive/b.pud${tab}archive/old/b.pud"
echo "the README's and the manual page's recipes for an archive print what they should"
