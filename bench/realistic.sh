#!/usr/bin/env bash
# A realistic map: 128 x 128 with every tile a value of its own, every header
# and player section and 2,000 units of every type and owner (varied-128.pud
# of `make_examples --bench`), against `cat` of the same file:
#  1. wall time, the two run alternately by bench/alternate.py, each started
#     directly (no shell around it), the report removed before every run,
#     outside the timing;
#  2. instructions, counted by valgrind --tool=callgrind, which do not depend
#     on what else the machine is doing.
# Usage: bench/realistic.sh [BUILD_DIR] [RUNS]   (needs python3 and valgrind;
# BUILD_DIR defaults to build/release and must hold tools/make_examples)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/release}" && pwd)"
runs="${2:-400}"
binary="$build/src/keldorscan"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/tools/make_examples" --bench "$work"
"$here/alternate.py" --runs "$runs" --warmup 20 --direct --cwd "$work" --prepare "rm -f OUT.TXT" \
  "cat varied-128.pud" "$binary varied-128.pud out.txt"

instructions() {  # the command's instructions, as callgrind counts them
  (cd "$work" && rm -f OUT.TXT &&
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p')
}
reference="$(instructions cat varied-128.pud)"
candidate="$(instructions "$binary" varied-128.pud out.txt)"
python3 -c "import sys; r, c = int(sys.argv[1]), int(sys.argv[2]); \
print(f'instructions: cat {r:,}, keldorscan {c:,}, ratio {c / r:.2f}')" "$reference" "$candidate"
