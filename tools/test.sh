#!/usr/bin/env bash
# Builds the program and runs every test (installing the packages they need on
# first use). The closing line tells how many tests ran.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_missing_packages "${build_packages[@]}" "${test_packages[@]}"
make test
