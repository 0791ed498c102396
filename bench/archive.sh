#!/usr/bin/env bash
# keldormap on an archive of 10,000 maps (bench/CorpusGenerator.cpp), each
# figure a ratio against a reference command run alternately with it in the
# same run (bench/alternate.py):
#  1. `info -r` of the archive, against reading every file of it with as many
#     `cat`s at a time as there are online processors
#     (`find | xargs -0 -P N -n 200 cat`);
#  2. `info --summary -r` of the archive (no units nor sections), against the
#     same `cat`s;
#  3. `info --summary --format csv -r` of the archive, a table of a row a
#     map, against the same `cat`s;
#  4. `catalog -r` of the archive, over the site of the run before, against
#     `info -r` of it.
# The archive and the site are kept in $TMPDIR, by default /dev/shm, so that
# the figures are the program's own and not the disk's. The load average is
# printed before each comparison: other work on the machine shares it.
# Usage: bench/archive.sh [BUILD_DIR] [RUNS] [MAPS]   (needs python3; BUILD_DIR
# defaults to build/release and must hold bench/corpus_generator)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-7}"
maps="${3:-10000}"
keldormap="$build/src/keldormap"
processors="$(getconf _NPROCESSORS_ONLN)"
work="$(mktemp -d "${TMPDIR:-/dev/shm}/keldormap-archive-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$build/bench/corpus_generator" "$work/corpus" "$maps" >/dev/null
echo "archive: $maps maps, $(du -sh "$work/corpus" | cut -f1), in $work; $processors online processors"
echo "program: $keldormap ($(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown))"
# Both commands end with status 1: the archive holds damaged maps on purpose.
info="'$keldormap' info -r corpus >/dev/null 2>&1 || [ \$? -eq 1 ]"
summary="'$keldormap' info --summary -r corpus >/dev/null 2>&1 || [ \$? -eq 1 ]"
table="'$keldormap' info --summary --format csv -r corpus >/dev/null 2>&1 || [ \$? -eq 1 ]"
catalog="'$keldormap' catalog -r -o site corpus 2>/dev/null || [ \$? -eq 1 ]"
alternate() { python3 "$here/alternate.py" --runs "$runs" --warmup 1 --cwd "$work" "$@"; }

echo "== info -r, against $processors cats at a time ($(uptime))"
alternate "find corpus -type f -print0 | xargs -0 -P $processors -n 200 cat >/dev/null" "$info"

echo "== info --summary -r, against $processors cats at a time ($(uptime))"
alternate "find corpus -type f -print0 | xargs -0 -P $processors -n 200 cat >/dev/null" "$summary"

echo "== info --summary --format csv -r, against $processors cats at a time ($(uptime))"
alternate "find corpus -type f -print0 | xargs -0 -P $processors -n 200 cat >/dev/null" "$table"

(cd "$work" && sh -c "$catalog")
echo "site: $(du -sh "$work/site" | cut -f1) in $(find "$work/site" -type f | wc -l) files"
echo "== catalog -r, against info -r ($(uptime))"
alternate "$info" "$catalog"
echo "== done ($(uptime))"
