# shellcheck shell=bash
# Sourced by the tests that run the README's recipes as it gives them: the
# caller sets `readme` to the README's path before it calls readme_block.

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The fenced block of the README whose first line starts with $1.
# shellcheck disable=SC2154 # readme is the caller's
readme_block() {
  awk -v start="$1" '
    /^```/ { if (inside) exit; fence = 1; next }
    fence && index($0, start) == 1 { inside = 1 }
    { fence = 0 }
    inside' "$readme"
}
