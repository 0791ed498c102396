#!/usr/bin/env bash
# Builds the Debian package from a build tree into a directory of its own,
# for the package tests that follow (a ctest fixture):
#
#   tests/package/build_package.sh CPACK BUILD_DIR OUTPUT_DIR
#
# OUTPUT_DIR is emptied first and holds afterwards the one package that
# cpack made, as OUTPUT_DIR/package.deb, the name cpack gave it in
# OUTPUT_DIR/package.name, and cpack's log.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 CPACK BUILD_DIR OUTPUT_DIR" >&2
  exit 2
fi
cpack=$1 build=$2 output=$3

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for program in dpkg-deb dpkg-shlibdeps file; do
  command -v "$program" >/dev/null 2>&1 ||
    fail "$program is needed to build the package; install: apt-get install -y dpkg-dev file"
done

rm -rf "$output"
mkdir -p "$output"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$output/cpack" >"$output/cpack.log" 2>&1; then
  cat "$output/cpack.log" >&2
  fail "cpack could not build the package"
fi
packages=("$output"/cpack/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single .deb: ${packages[*]}"
basename "${packages[0]}" >"$output/package.name"
mv "${packages[0]}" "$output/package.deb"
rm -rf "$output/cpack"
echo "built $(dpkg-deb --field "$output/package.deb" Package) $(dpkg-deb --field "$output/package.deb" Version)"
