#!/usr/bin/env bash
# CI: builds the Debian package (scripts/build-deb.sh) and runs the test that unpacks and
# checks it (CTest label package) from the README's build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-deb.sh
scripts/build.sh
cd build
TANDRIX_PACKAGE_TEST=1 ctest --output-on-failure -L package
