#!/usr/bin/env bash
# Configures and builds into build/ (or $TANDRIX_BUILD_DIR). TANDRIX_WERROR=ON makes warnings
# errors, as CI builds; extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TANDRIX_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DTANDRIX_WERROR="${TANDRIX_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$build_dir"
