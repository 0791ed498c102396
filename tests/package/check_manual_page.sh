#!/usr/bin/env bash
# Checks the manual page:
#
#   tests/package/check_manual_page.sh PAGE [REPORT]
#
# It must format with every troff warning enabled and give none, and fit a
# terminal of 80 columns. With REPORT,
# the example report in the page (the lines between the comments
# `report-excerpt-begin` and `report-excerpt-end`) must be REPORT shortened:
# each of its lines, once unescaped, a whole line of REPORT, in REPORT's
# order, except the lines "..." that stand for what was left out.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PAGE [REPORT]" >&2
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

# Every line fits a terminal of 80 columns, laid out as man lays the page
# out there (a line length of 78), counted in characters.
long=$(groff -man -Tutf8 -rLL=78n -P-cbou "$page" 2>/dev/null | /usr/bin/python3 -c '
import sys
for number, line in enumerate(sys.stdin.buffer.read().decode().splitlines(), 1):
    if len(line) > 80:
        print(f"line {number}, {len(line)} columns: {line}")')
if [ -n "$long" ]; then
  echo "FAILED: $page has lines wider than 80 columns:" >&2
  echo "$long" >&2
  exit 1
fi
echo "every line of $page fits 80 columns"

[ $# -eq 2 ] || exit 0
report=$2
# The report without its CR LF line ends; the excerpt with the escapes that
# the page needs for report characters taken back out.
awk -v report="$report" '
  BEGIN {
    while ((getline line < report) > 0) { sub(/\r$/, "", line); lines[++count] = line }
    at = 0
  }
  /report-excerpt-end/ { inside = 0 }
  inside {
    text = $0
    gsub(/\\\(ga/, "`", text); gsub(/\\\(aq/, "\047", text); gsub(/\\-/, "-", text)
    gsub(/\\&/, "", text); gsub(/\\e/, "\\", text)
    shown++
    if (text == "...") next
    while (at < count && lines[++at] != text) {}
    if (lines[at] != text) {
      printf "FAILED: excerpt line %d is no later line of the report: [%s]\n", shown, text > "/dev/stderr"
      bad = 1
      exit
    }
  }
  /report-excerpt-begin/ { inside = 1; found = 1 }
  END {
    if (!found || shown == 0) { print "FAILED: the page has no report excerpt" > "/dev/stderr"; exit 1 }
    if (bad) exit 1
    printf "its example report is %s shortened\n", report
  }' "$page"
