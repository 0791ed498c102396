#!/usr/bin/env bash
# Runs the catalog's browser tests under Debian's Python, which has selenium:
#
#   tests/browser/run_browser_tests.sh KELDORMAP MAKE_CATALOG_MAPS EXAMPLES_DIR OUTPUT_DIR
#
# Without Chromium, its driver or python3-selenium the script exits with
# status 77 (skipped) and names the packages to install, unless
# KELDORMAP_REQUIRE_BROWSER=1 is set, as in continuous integration, where a
# missing browser is a failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
packages="chromium chromium-driver python3-selenium"
python=/usr/bin/python3

if [ ! -x "$python" ] || ! "$python" -c 'import selenium' 2>/dev/null; then
  missing="python3-selenium"
else
  missing="$(cd "$here" && "$python" -c 'import browser; print(", ".join(browser.find_browser()[2]))')"
fi
if [ -n "$missing" ]; then
  if [ "${KELDORMAP_REQUIRE_BROWSER:-0}" = 1 ]; then
    echo "FAILED: the browser tests must run here (KELDORMAP_REQUIRE_BROWSER=1)," \
      "but these are missing: $missing; install: apt-get install -y $packages" >&2
    exit 1
  fi
  echo "SKIPPED: missing $missing; install: apt-get install -y $packages" >&2
  exit 77
fi

cd "$here"
exec "$python" catalog_site_test.py --keldormap "$1" --maker "$2" --examples "$3" --output "$4"
