#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
cd "$here/../${TANDRIX_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" "$@"
