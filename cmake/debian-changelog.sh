#!/usr/bin/env bash
# Writes the Debian package's changelog, compressed, from CHANGELOG.md:
#
#   cmake/debian-changelog.sh CHANGELOG.md PACKAGE VERSION MAINTAINER OUTPUT.gz
#
# Each "## VERSION (YYYY-MM-DD HH:MM UTC)" section becomes an entry, each
# "- " item a "  * " line with its continuation lines; the entry is signed by
# MAINTAINER at its time. (Debian wants each entry later than the one
# before, and two releases may fall on one day.) The newest entry must be VERSION, the
# package's own: a release whose changelog was not written fails here.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 CHANGELOG.md PACKAGE VERSION MAINTAINER OUTPUT.gz" >&2
  exit 2
fi
changelog=$1 package=$2 version=$3 maintainer=$4 output=$5

newest=$(sed -n 's/^## \([^ ]*\) .*/\1/p' "$changelog" | head -n 1)
if [ "$newest" != "$version" ]; then
  echo "$changelog: the newest entry is '$newest', not this version, $version" >&2
  exit 1
fi

text=$(awk -v package="$package" -v maintainer="$maintainer" '
  function close_entry() {
    if (!open) return
    cmd = "date -u -R -d " date
    cmd | getline signed
    close(cmd)
    printf "\n -- %s  %s\n\n", maintainer, signed
    open = 0
  }
  /^## / {
    close_entry()
    if (!match($0, /^## [^ ]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9] UTC\)$/)) {
      print "malformed release heading: " $0 > "/dev/stderr"; failed = 1; exit 1
    }
    split($0, words, " ")
    date = "\"" substr(words[3], 2) " " words[4] " UTC\""
    printf "%s (%s) unstable; urgency=medium\n\n", package, words[2]
    open = 1
    next
  }
  !open { next }
  /^- / { print "  * " substr($0, 3); next }
  /^  +[^ ]/ { sub(/^ +/, ""); print "    " $0; next }
  /^$/ { next }
  { print "unexpected line in a release: " $0 > "/dev/stderr"; failed = 1; exit 1 }
  END { if (!failed) close_entry() }' "$changelog")
printf '%s\n' "$text" | gzip -9n >"$output"
