#!/usr/bin/env bash
# Formats the manual page with every troff warning enabled and fails on any
# warning or error:
#
#   tests/package/check_manual_page.sh PAGE
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PAGE" >&2
  exit 2
fi
page=$1

if ! command -v groff >/dev/null 2>&1; then
  echo "FAILED: groff is needed to check the manual page; install: apt-get install -y groff-base" >&2
  exit 1
fi

# groff exits 0 after warnings: what it says on the error output decides.
warnings=$(groff -ww -z -man "$page" 2>&1 >/dev/null) || {
  echo "FAILED: groff could not format $page:" >&2
  echo "$warnings" >&2
  exit 1
}
if [ -n "$warnings" ]; then
  echo "FAILED: $page has troff warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi
echo "$page formats without warnings"
