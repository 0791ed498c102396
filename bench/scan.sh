#!/usr/bin/env bash
# The pass over unknown bytes: 1 GiB that holds no known tag, timed against
# `cat` reading the same page-cached file, the two run alternately.
# Usage: bench/scan.sh [BUILD_DIR]   (needs python3; BUILD_DIR defaults to build/release)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(cd "${1:-$here/../build/release}" && pwd)/src/keldorscan"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$here/make_unknown_bytes.py" "$work/unknown.pud" $((1 << 30))
"$here/alternate.py" --runs 10 --warmup 2 --cwd "$work" \
  "cat unknown.pud >/dev/null" \
  "rm -f OUT.TXT; $binary unknown.pud out.txt >/dev/null"
