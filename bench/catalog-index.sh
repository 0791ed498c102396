#!/usr/bin/env bash
# The catalog's index at 10,000 and at 100,000 maps, in headless Chromium from
# file:// (bench/catalog-browser.py: usable by domContentLoadedEventEnd, the
# first view's bytes, a keystroke in the search box), and the catalog run of
# 100,000 maps (its time and peak resident memory). The 100,000 maps are the
# 10,000-map archive of bench/CorpusGenerator.cpp hard-linked into 10
# folders; their site is made without downloads, which the index does not
# need and which would take the archive's bytes ten times over. Everything is
# kept in $TMPDIR, by default /dev/shm, and removed at the end.
# Usage: bench/catalog-index.sh [BUILD_DIR] [LOADS]   (needs Debian's chromium,
# chromium-driver and python3-selenium; BUILD_DIR defaults to build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
loads="${2:-9}"
keldormap="$build/src/keldormap"
work="$(mktemp -d "${TMPDIR:-/dev/shm}/keldormap-index-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/bench/corpus_generator" "$work/corpus" 10000 >/dev/null
mkdir "$work/hundred"
for copy in 0 1 2 3 4 5 6 7 8 9; do cp -al "$work/corpus" "$work/hundred/$copy"; done
echo "archive: 10,000 maps, $(du -sh "$work/corpus" | cut -f1), and 100,000 hard-linked, in $work"
echo "program: $keldormap ($(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown))"

# Status 1: the archive holds damaged maps on purpose.
catalog() { (cd "$work" && "$keldormap" catalog -r "$@" 2>/dev/null) || [ $? -eq 1 ]; }

echo "== 10,000 maps ($(uptime))"
catalog -o ten corpus
/usr/bin/python3 "$here/catalog-browser.py" "$work/ten" "$loads"

echo "== 100,000 maps, without downloads ($(uptime))"
(cd "$work" && /usr/bin/time -f "catalog of 100,000 maps: %e s, %U s user, %S s system, peak resident %M KiB" \
  "$keldormap" catalog -r --no-downloads -o hundred-site hundred 2>&1 >/dev/null |
  grep -v '^keldormap: ') || true
echo "site: $(du -sh "$work/hundred-site" | cut -f1) in $(find "$work/hundred-site" -type f | wc -l) files"
/usr/bin/python3 "$here/catalog-browser.py" "$work/hundred-site" "$loads"
echo "== done ($(uptime))"
