#!/usr/bin/env bash
# Builds the program and runs every test (installing the packages they need on
# first use). It ends with ctest's summary: how many of how many passed, the
# tests that did not run, if any, and the total time.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_missing_packages "${build_packages[@]}"
# Without these the tests that need them show as skipped, naming what to install.
install_missing_packages "${test_packages[@]}" ||
  echo "warning: could not install ${test_packages[*]}; the tests that need them will not run" >&2
make test
