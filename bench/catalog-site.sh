#!/usr/bin/env bash
# keldormap catalog as a site to publish, on an archive of 10,000 maps
# (bench/CorpusGenerator.cpp), each time figure a ratio against a reference
# command run alternately with it in the same run (bench/alternate.py):
#  1. a full catalog (downloads included) into a new folder, against
#     `info -r` of the archive;
#  2. a catalog over the site of the run before after 10 of the maps changed
#     (each run changes the same 10 maps again, outside the timing), against
#     a full catalog into a new folder;
#  3. the site's bytes, downloads included and without, against the
#     archive's;
# and, after the first, the file system's floor for the second: the full
# site's map files hard-linked into a new folder and removed (link_floor).
# The archive and the sites are kept in $TMPDIR, by default /dev/shm, so that
# the figures are the program's own and not the disk's.
# Usage: bench/catalog-site.sh [BUILD_DIR] [RUNS] [MAPS]   (needs python3;
# BUILD_DIR defaults to build/release and must hold bench/corpus_generator)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-5}"
maps="${3:-10000}"
keldormap="$build/src/keldormap"
work="$(mktemp -d "${TMPDIR:-/dev/shm}/keldormap-site-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/bench/corpus_generator" "$work/corpus" "$maps" >/dev/null
echo "archive: $maps maps, $(du -sh "$work/corpus" | cut -f1), in $work"
echo "program: $keldormap ($(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown))"
# Every command ends with status 1: the archive holds damaged maps on purpose.
info="'$keldormap' info -r corpus >/dev/null 2>&1 || [ \$? -eq 1 ]"
full="'$keldormap' catalog -r -o full corpus 2>/dev/null || [ \$? -eq 1 ]"
update="'$keldormap' catalog -r -o site corpus 2>/dev/null || [ \$? -eq 1 ]"
# Ten maps changed: the last byte of each flipped, so that every run sees
# them changed since the run before.
change="python3 -c 'import sys
for path in sys.argv[1:]:
    with open(path, \"r+b\") as f:
        f.seek(-1, 2); b = f.read(1); f.seek(-1, 2); f.write(bytes([b[0] ^ 1]))' \$(find corpus -name '*.pud' | sort | awk 'NR % $((maps / 10)) == 1' | head -n 10)"
alternate() { python3 "$here/alternate.py" --runs "$runs" --warmup 1 --cwd "$work" "$@"; }

echo "== full catalog into a new folder, against info -r ($(uptime))"
alternate --prepare "rm -rf full" "$info" "$full"

(cd "$work" && sh -c "$full")
site_bytes=$(du -sb "$work/full" | cut -f1)
archive_bytes=$(du -sb "$work/corpus" | cut -f1)
echo "== site: $(du -sh "$work/full" | cut -f1) in $(find "$work/full" -type f | wc -l) files;" \
  "$site_bytes against the archive's $archive_bytes bytes: ratio" \
  "$(python3 -c "print(f'{$site_bytes / $archive_bytes:.2f}')")"
for part in catalog.json 'index.html page-*.html' 'rows-*.js' 'maps/*/*/index.html' \
  'maps/*/*/picture.png' 'maps/*/*/*.pud'; do
  echo "   $part: $(cd "$work/full" && cat $part | wc -c) bytes"
done
(cd "$work" && "$keldormap" catalog -r --no-downloads -o bare corpus 2>/dev/null) || [ $? -eq 1 ]
bare_bytes=$(du -sb "$work/bare" | cut -f1)
echo "== site without downloads: $bare_bytes bytes against the archive's: ratio" \
  "$(python3 -c "print(f'{$bare_bytes / $archive_bytes:.2f}')")"
rm -rf "$work/bare"

echo "== the file system's floor for a run over a site: its maps' files linked into a new folder and removed"
for threads in 8 "$(getconf _NPROCESSORS_ONLN)"; do
  "$build/bench/link_floor" "$work/full/maps" "$work/floor" "$threads" || true
done

(cd "$work" && sh -c "$update")
echo "== catalog over the site before, 10 maps changed, against a full catalog ($(uptime))"
alternate --prepare "rm -rf full; $change" "$full" "$update"
echo "== done ($(uptime))"
