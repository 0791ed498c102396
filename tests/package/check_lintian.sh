#!/usr/bin/env bash
# Runs lintian on the Debian package; any error or warning fails, and the
# tags it reports as information are shown:
#
#   tests/package/check_lintian.sh DEB
#
# Without lintian the check is skipped (status 77), unless
# KELDORSCAN_REQUIRE_PACKAGE_CHECKS=1 is set, as in continuous integration,
# where a missing lintian is a failure.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DEB" >&2
  exit 2
fi
deb=$1

if ! command -v lintian >/dev/null 2>&1; then
  if [ "${KELDORSCAN_REQUIRE_PACKAGE_CHECKS:-0}" = 1 ]; then
    echo "FAILED: lintian must run here (KELDORSCAN_REQUIRE_PACKAGE_CHECKS=1); install: apt-get install -y lintian" >&2
    exit 1
  fi
  echo "skipped: lintian is not installed; install: apt-get install -y lintian"
  exit 77
fi

status=0
lintian --fail-on error,warning --info --display-info "$deb" || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAILED: lintian reports errors or warnings on $(basename "$deb") (status $status)" >&2
  exit 1
fi
echo "lintian reports no error and no warning on $(basename "$deb")"
