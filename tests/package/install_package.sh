#!/usr/bin/env bash
# Unpacks the Debian package into a temporary root and runs the unpacked
# program on a map, comparing its report with the expected one byte for byte:
#
#   tests/package/install_package.sh DEB MANUAL_PAGE MAP EXPECTED_REPORT
#
# It also checks what the package declares: its name, a dependency on the
# package of every shared library that the program loads, and the print
# spooler's client as a recommendation only.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 DEB MANUAL_PAGE MAP EXPECTED_REPORT" >&2
  exit 2
fi
deb=$1 manual_page=$2 map=$3 expected=$4

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for program in dpkg dpkg-deb; do
  command -v "$program" >/dev/null 2>&1 ||
    fail "$program is needed to unpack the package; install: apt-get install -y dpkg-dev"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/keldorscan-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = keldorscan ] || fail "package name is '$(field Package)'"
depends=$(field Depends)
[[ $depends != *cups* ]] || fail "the print spooler's client must not be required: '$depends'"
[ "$(field Recommends)" = cups-client ] || fail "Recommends is '$(field Recommends)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

dpkg -x "$deb" "$work/root"
program=$work/root/usr/bin/keldorscan
[ -x "$program" ] || fail "the package holds no usr/bin/keldorscan"
# Every shared library that the programs link comes from a package they
# depend on (keldormap's pictures: libspng0); what those libraries load in
# turn, their own packages declare.
for binary in "$program" "$work/root/usr/bin/keldormap"; do
  [ -x "$binary" ] || fail "the package holds no usr/bin/$(basename "$binary")"
  needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  libraries=$(ldd "$binary" | awk -v needed=" $(echo $needed) " \
    '$2 == "=>" && $3 ~ /^\// && index(needed, " " $1 " ") { print $3 }')
  [ -n "$libraries" ] || fail "ldd finds no shared library of $(basename "$binary")"
  for library in $libraries; do
    owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")" 2>/dev/null) ||
      fail "no installed package holds $library"
    owner=${owner%%:*}
    [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
      fail "$(basename "$binary") loads $library from $owner, which Depends lacks: '$depends'"
  done
done
installed_page=$work/root/usr/share/man/man1/keldorscan.1.gz
[ -f "$installed_page" ] && gzip -dc "$installed_page" | cmp -s "$manual_page" - ||
  fail "the package holds no usr/share/man/man1/keldorscan.1.gz of $manual_page"

mkdir "$work/run"
cp "$map" "$work/run/map.pud"
status=0
(cd "$work/run" && "$program" map.pud report.txt </dev/null >"$work/console" 2>"$work/errors") ||
  status=$?
[ "$status" -eq 0 ] || { cat "$work/errors" >&2; fail "the installed program ended with status $status"; }
[ ! -s "$work/errors" ] || { cat "$work/errors" >&2; fail "the installed program wrote to the error output"; }
cmp "$expected" "$work/run/REPORT.TXT" || fail "the installed program's report differs from $expected"

# keldormap, its manual page and its completion come in the same package.
keldormap=$work/root/usr/bin/keldormap
[ -x "$keldormap" ] || fail "the package holds no usr/bin/keldormap"
compgen -G "$work/root/usr/share/man/man1/keldormap.1*" >/dev/null ||
  fail "the package holds no keldormap manual page"
[ -f "$work/root/usr/share/bash-completion/completions/keldormap" ] ||
  fail "the package holds no bash completion for keldormap"
version=$("$keldormap" --version) || fail "the installed keldormap --version failed"
[ "$version" = "keldormap $(field Version)" ] ||
  fail "keldormap --version shows '$version', the package is version $(field Version)"
for page in "$work"/root/usr/share/man/man1/*.gz; do
  gzip -dc "$page" | sed -n 1p | grep -q " \"[a-z]* $(field Version)\" " ||
    fail "the manual page ${page##*/} names another version than $(field Version)"
done
info=$(cd "$work/run" && "$keldormap" info map.pud) || fail "the installed keldormap info failed"
[[ $info == '{"path":"map.pud",'*'"complete":true,'* ]] || fail "keldormap info wrote: $info"
(cd "$work/run" && "$keldormap" picture map.pud) || fail "the installed keldormap picture failed"
[ "$(head -c 8 "$work/run/map.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the installed keldormap picture wrote no PNG image"
echo "$(basename "$deb"): depends on $depends; its programs report $(basename "$map") as expected"
