#!/usr/bin/env bash
# Builds the Debian package tandrix_<version>-1_amd64.deb in the repository's root from a
# Release build in build-release/ (or $TANDRIX_RELEASE_BUILD_DIR), which it configures when
# it is missing and brings up to date otherwise. Install it with
# `sudo apt install ./tandrix_1.4-1_amd64.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${TANDRIX_RELEASE_BUILD_DIR:-build-release}
# Only the programs go into the package, so the tests are not built, and the programs read no
# test switches; warnings stay warnings here, whatever a newer compiler finds.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTANDRIX_TEST_SWITCHES=OFF -DTANDRIX_WERROR=OFF >/dev/null
cmake --build "$build_dir" --target tandrix tandrix-cli tandrix_qt_backend tandrix_package_docs
(cd "$build_dir" && cpack -G DEB >/dev/null)
package=$(ls -t "$build_dir"/tandrix_*.deb | head -n 1)
cp "$package" .
echo "$(basename "$package")"
