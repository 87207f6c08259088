#!/usr/bin/env bash
# CI's second configuration: a Release build with clang (build-clang-release) and every test
# in it, the X-server ones included, so that the optimiser's and the other compiler's
# warnings and behaviour are checked beside the README's GCC build.
set -euo pipefail
cd "$(dirname "$0")/.."
TANDRIX_EXTRA_PACKAGES="clang ${TANDRIX_EXTRA_PACKAGES:-}" scripts/install-deps.sh
build_dir=${TANDRIX_CLANG_BUILD_DIR:-build-clang-release}
TANDRIX_BUILD_DIR="$build_dir" scripts/build.sh -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++
cd "$build_dir"
ctest --output-on-failure -j "$(nproc)"
