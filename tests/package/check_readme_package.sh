#!/usr/bin/env bash
# The README's package step names the package that the build makes: every
# name of a .deb in the README is the one cpack gave the package that
# tests/package/build_package.sh built:
#
#   tests/package/check_readme_package.sh README PACKAGE_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 README PACKAGE_DIR" >&2
  exit 2
fi
readme=$1 built=$(cat "$2/package.name")

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
named=$(grep -o '[A-Za-z0-9._+~-]*\.deb' "$readme" | sort -u)
[ -n "$named" ] || fail "the README names no package"
[ "$named" = "$built" ] || fail "the README names $(echo "$named" | tr '\n' ' ')but the build makes $built"
echo "the README names $built, the package the build makes"
