#!/usr/bin/env bash
# Builds the fuzz targets, writes the seed corpus and fuzzes for a bounded time.
#   fuzz/run.sh [SECONDS [WORKERS [TARGET]]]
# (defaults: 60 seconds, 1 worker, fuzz_map_file; the others are
# fuzz_unreadable_map_file, fuzz_map_picture, fuzz_info, fuzz_round_trip,
# fuzz_diff and fuzz_build). The growing corpus is kept
# in build/fuzz/corpus, findings in build/fuzz/artifacts, each worker's log
# in build/fuzz/logs (for the other targets in corpus-unreadable and
# corpus-picture, and so on). Exits non-zero when the fuzzer found anything.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
target=${3:-fuzz_map_file}
case "$target" in
  fuzz_map_file) suffix= ;;
  fuzz_unreadable_map_file) suffix=-unreadable ;;
  fuzz_map_picture) suffix=-picture ;;
  fuzz_info) suffix=-info ;;
  fuzz_round_trip) suffix=-round-trip ;;
  fuzz_build) suffix=-build ;;
  fuzz_diff) suffix=-diff ;;
  *) echo "fuzz: no target $target" >&2; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_map_file fuzz_unreadable_map_file \
  fuzz_map_picture fuzz_info fuzz_round_trip fuzz_diff fuzz_build make_fuzz_corpus

out=build/fuzz
corpus=$out/corpus$suffix
artifacts=$out/artifacts$suffix
logs=$out/logs$suffix
mkdir -p "$corpus" "$artifacts" "$logs"
"$out/fuzz/make_fuzz_corpus" "$out/seeds"

options=(
  -max_len=65536       # room for a tile map and a unit section that spills
  -timeout=20          # seconds for one input
  -rss_limit_mb=1024
  -max_total_time="$seconds"
  -print_final_stats=1
  -artifact_prefix="$PWD/$artifacts/"
)
fuzzer=$PWD/$out/fuzz/$target
# New inputs go to the first directory; the seeds and the inputs kept in the
# repository are only read.
inputs=("$PWD/$corpus" "$PWD/$out/seeds")
[ -d fuzz/kept ] && inputs+=("$PWD/fuzz/kept")
status=0
if [ "$workers" -le 1 ]; then
  "$fuzzer" "${options[@]}" "${inputs[@]}" || status=$?
else
  # Each job fuzzes for the whole time; the jobs share the corpus directory.
  (cd "$logs" && "$fuzzer" "${options[@]}" -jobs="$workers" -workers="$workers" \
    "${inputs[@]}") || status=$?
fi
# A worker stops at its first finding and leaves it in the artifacts.
if [ "$status" -ne 0 ] || compgen -G "$artifacts/*" >/dev/null; then
  echo "fuzz: the fuzzer ended with status $status; findings in $artifacts:" >&2
  ls -l "$artifacts" >&2
  grep -h -A 30 -E '^==[0-9]+==ERROR|runtime error|ALARM|out-of-memory' "$logs"/*.log >&2 || true
  exit 1
fi
