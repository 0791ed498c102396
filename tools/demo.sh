#!/usr/bin/env bash
# Builds the program (installing the build packages on first use) and runs it
# on the bundled example map, then shows the report.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_missing_packages "${build_packages[@]}"
make demo
