#!/usr/bin/env bash
# Checks with hardening-check (devscripts) that every program of the Debian
# package, and a probe built with the same flags, are hardened:
#
#   tests/package/check_hardening.sh DEB PROBE CXX
#
# Every line must say "yes", with three exceptions that hardening-check cannot
# decide from a program, each settled on the probe (whose few lines give it
# something to find) instead:
#  - "Fortify Source functions: no, only unprotected functions found" for a
#    program all of whose calls have lengths known only at run time (nothing
#    for the compiler to check); the probe must say "yes".
#  - "Stack clash protection: unknown" for a program without a frame larger
#    than a page; hardening-check does not know the probe loop that g++
#    emits, so the probe's own code must hold one (a store to the stack
#    pointer's page in a loop).
#  - "Control flow integrity: no" only where the C library's start files,
#    which every program links (CXX -print-file-name=Scrt1.o), lack the
#    marker themselves, as Debian 12's do; the linker then drops it. The
#    probe's main must then begin with the marking instruction (endbr64).
# Without hardening-check the check is skipped (status 77), unless
# KELDORSCAN_REQUIRE_PACKAGE_CHECKS=1 is set, as in continuous integration.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 DEB PROBE CXX" >&2
  exit 2
fi
deb=$1 probe=$2 cxx=$3

if ! command -v hardening-check >/dev/null 2>&1; then
  if [ "${KELDORSCAN_REQUIRE_PACKAGE_CHECKS:-0}" = 1 ]; then
    echo "FAILED: hardening-check must run here (KELDORSCAN_REQUIRE_PACKAGE_CHECKS=1);" \
      "install: apt-get install -y devscripts" >&2
    exit 1
  fi
  echo "skipped: hardening-check is not installed; install: apt-get install -y devscripts"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/keldorscan-hardening.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg -x "$deb" "$work/root"

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

start_files_lack_marker() {
  local start
  start=$("$cxx" -print-file-name=Scrt1.o)
  [ -f "$start" ] && ! readelf -n "$start" | grep -q "x86 feature: IBT, SHSTK"
}

probe_main() {
  objdump -d --no-show-raw-insn --disassemble=main "$probe" | grep -E '^ +[0-9a-f]+:'
}

# check NAME FILE IS_PROBE
check() {
  local name=$1 file=$2 is_probe=$3 report line feature verdict
  report=$(hardening-check --verbose "$file" 2>&1 || true)
  echo "$report"
  while IFS= read -r line; do
    [[ $line == " "*": "* ]] || continue
    feature=${line%%: *}
    feature=${feature# }
    verdict=${line#*: }
    [[ $verdict == yes* ]] && continue
    case "$feature" in
      "Fortify Source functions")
        [ "$is_probe" = no ] && [[ $verdict == "no, only unprotected functions found!" ]] && continue
        ;;
      "Stack clash protection")
        if [[ $verdict == unknown* ]]; then
          [ "$is_probe" = no ] && continue
          probe_main | grep -qE 'orq? +\$0x0,\(%rsp\)' && continue
        fi
        ;;
      "Control flow integrity")
        if start_files_lack_marker; then
          [ "$is_probe" = no ] && continue
          probe_main | head -n 1 | grep -q endbr64 && continue
        fi
        ;;
    esac
    fail "$name: $feature: $verdict"
  done <<<"$report"
}

check probe "$probe" yes
programs=0
for program in "$work"/root/usr/bin/*; do
  [ -f "$program" ] && [ "$(head -c 4 "$program" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  check "${program#"$work"/root/}" "$program" no
  programs=$((programs + 1))
done
[ "$programs" -gt 0 ] || fail "the package holds no program in usr/bin"
if start_files_lack_marker; then
  echo "note: the C library's start files lack the control-flow marker, so the linker leaves it" \
    "off every program; the probe's code holds it"
fi
[ "$failed" -eq 0 ] || exit 1
echo "the probe and every program of $(basename "$deb") ($programs) are hardened"
