#!/usr/bin/env bash
# Replays the fuzz corpus without the fuzzer: writes the seed corpus and runs
# each fuzz target, built as a replay program, on every seed and on every
# input kept in the repository (the files of KEPT_DIR, when it exists):
#
#   fuzz/replay_corpus.sh MAKE_CORPUS KEPT_DIR REPLAY...
#
# The unreadable-file target reads its first two bytes as the offset where
# the file stops being readable, so it gets every input as it is and again
# behind an offset of 0x0100 (the file unreadable after its first 256 bytes).
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 MAKE_CORPUS KEPT_DIR REPLAY..." >&2
  exit 2
fi
make_corpus=$1 kept=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/keldorscan-replay.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make_corpus" "$work/seeds" >/dev/null
mkdir "$work/kept"
if [ -d "$kept" ]; then
  find "$kept" -maxdepth 1 -type f -exec cp -t "$work/kept" {} +
fi
mkdir "$work/offset"
for kind in seeds kept; do
  for input in "$work/$kind"/*; do
    [ -f "$input" ] || continue
    { printf '\000\001'; cat "$input"; } >"$work/offset/$kind-${input##*/}"
  done
done

seeds=$(find "$work/seeds" -type f | wc -l)
kept_inputs=$(find "$work/kept" -type f | wc -l)
[ "$seeds" -gt 0 ] || { echo "FAILED: the corpus builder wrote no seed" >&2; exit 1; }
for replay in "$@"; do
  directories=("$work/seeds" "$work/kept")
  [[ $replay == *unreadable* ]] && directories+=("$work/offset")
  if ! result=$("$replay" "${directories[@]}"); then
    # A finding aborts the replay: run the inputs one at a time to name it.
    for input in $(find "${directories[@]}" -type f | sort); do
      "$replay" "$input" >/dev/null 2>&1 ||
        echo "FAILED: $(basename "$replay") fails on ${input#"$work"/}" \
          "($(basename "$make_corpus") DIR writes the seeds; $(basename "$replay") FILE replays one)" >&2
    done
    exit 1
  fi
  echo "$(basename "$replay"): $result"
done
echo "replayed $seeds seeds and $kept_inputs kept inputs"
