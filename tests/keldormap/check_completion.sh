#!/usr/bin/env bash
# Tries keldormap's bash completion file in bash, with bash's completion
# framework loaded as an interactive shell would:
#
#   tests/keldormap/check_completion.sh COMPLETION_FILE KELDORMAP
set -euo pipefail
framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ]; then
  echo "FAILED: needs bash's completion framework: apt-get install -y bash-completion" >&2
  exit 1
fi
completion=$(realpath "$1") keldormap=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/keldormap-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/maps"
touch "$work/maps/a.pud" "$work/maps/B.PUD" "$work/maps/notes.txt"
mkdir "$work/documents"
touch "$work/documents/a.json" "$work/documents/a.pud"
cd "$work"

# What completing the words gives, sorted, on one line.
complete_words() {
  bash --norc --noprofile -c '
    source "$1"; source "$2"; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _keldormap keldormap "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    sh "$framework" "$completion" "$@"
}

failed=0
expect() {
  local wanted=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$wanted" ]; then
    echo "FAILED: completing '$*' gave '$got', not '$wanted'" >&2
    failed=1
  fi
}
expect "info " keldormap in
expect "--help --version " keldormap --
expect "--pretty " keldormap info --p
expect "--summary " keldormap info --su
expect "--follow --format " keldormap info --fo
expect "csv json tsv " keldormap info --format ""
expect " " keldormap info --fields ""
expect "--compact " keldormap info -r --c
expect "--text " keldormap report --te
expect "build " keldormap bu
expect "--codes --compact " keldormap dump --co
expect "--compact " keldormap dump --com
expect "diff dump " keldormap d
expect "--json " keldormap diff --j
expect "new " keldormap ne
expect "--tile --tileset " keldormap new --til
expect "wasteland winter " keldormap new --tileset w
expect "128 32 64 96 " keldormap new --rows ""
expect "maps/B.PUD maps/a.pud " keldormap diff maps/a.pud maps/
expect "--quiet " keldormap build --qu
expect "help " keldormap he
expect "diff dump " keldormap help d
expect "--allow-problems " keldormap build --al
expect "--quiet " keldormap catalog --q
expect "--follow " keldormap picture -r --fo
expect "--verbose " keldormap info --verb
expect "documents/a.json " keldormap build documents/
expect "picture " keldormap pic
expect "--no-units " keldormap picture --no
expect "--out-dir --output " keldormap picture --ou
expect "maps " keldormap picture --out-dir ma
expect "1 16 2 4 8 " keldormap picture --scale ""
expect "maps/B.PUD maps/a.pud " keldormap picture -s 2 maps/
expect "maps/B.PUD maps/a.pud " keldormap info maps/
expect "catalog " keldormap cat
expect "--recursive " keldormap catalog --rec
expect "maps " keldormap catalog -o ma
expect "--files-from --files0-from " keldormap info --fil
expect "--files0-from " keldormap catalog --files0
expect "maps/B.PUD maps/a.pud maps/notes.txt " keldormap info --files0-from maps/

# Every option that a command's --help lists is offered, so that the file
# keeps up with the program.
commands=$("$keldormap" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
[ -n "$commands" ] || { echo "FAILED: keldormap --help lists no command" >&2; exit 1; }
for command in $commands; do
  [ "$command" = help ] && continue
  offered=" $(complete_words keldormap "$command" -)"
  for option in $("$keldormap" "$command" --help | grep -oE '^(  -[a-zA-Z], |      )--[a-z0-9-]+' |
    grep -oE -- '--?[a-zA-Z0-9-]+'); do
    if [[ $offered != *" $option "* ]]; then
      echo "FAILED: completing 'keldormap $command -' does not offer $option, which its help lists" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] || exit 1
echo "the completion file completes commands, options and maps, every option the help lists"
