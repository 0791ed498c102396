#!/usr/bin/env bash
# Builds the fuzz target, writes the seed corpus and fuzzes for a bounded time.
#   fuzz/run.sh [SECONDS [WORKERS]]     (defaults: 60 seconds, 1 worker)
# The growing corpus is kept in build/fuzz/corpus, findings in
# build/fuzz/artifacts, each worker's log in build/fuzz/logs. Exits non-zero
# when the fuzzer found anything.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_map_file make_fuzz_corpus

out=build/fuzz
mkdir -p "$out/corpus" "$out/artifacts" "$out/logs"
"$out/fuzz/make_fuzz_corpus" "$out/seeds"

options=(
  -max_len=65536       # room for a tile map and a unit section that spills
  -timeout=20          # seconds for one input
  -rss_limit_mb=1024
  -max_total_time="$seconds"
  -print_final_stats=1
  -artifact_prefix="$PWD/$out/artifacts/"
)
fuzzer=$PWD/$out/fuzz/fuzz_map_file
if [ "$workers" -le 1 ]; then
  "$fuzzer" "${options[@]}" "$out/corpus" "$out/seeds"
else
  # Each job fuzzes for the whole time; the jobs share the corpus directory.
  (cd "$out/logs" && "$fuzzer" "${options[@]}" -jobs="$workers" -workers="$workers" \
    "$PWD/../corpus" "$PWD/../seeds")
fi
# The fuzzer stops at its first finding and leaves it in the artifacts.
if compgen -G "$out/artifacts/*" >/dev/null; then
  echo "fuzz: findings in $out/artifacts:" >&2
  ls -l "$out/artifacts" >&2
  exit 1
fi
