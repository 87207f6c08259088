#!/usr/bin/env bash
# Builds the Debian package tandrix_<version>-1_amd64.deb in the repository's root, as Debian
# builds its own: dpkg-buildpackage runs packaging/debian/rules (dh with CMake and Ninja) on
# a copy of the source tree in build-deb/ (or $TANDRIX_DEB_BUILD_DIR), with packaging/debian/
# as its debian/ folder. Install it with `sudo apt install ./tandrix_1.4-1_amd64.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
work=${TANDRIX_DEB_BUILD_DIR:-build-deb}
version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
source=$work/tandrix-${version%-*}
rm -rf "$work"
mkdir -p "$source"
# The files of the tree as a clone has them, with the working copy's changes; without git,
# everything but the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --no-recursion --ignore-failed-read |
    tar -xf - -C "$source"
else
  tar -cf - --exclude='./build*' --exclude=./.git . | tar -xf - -C "$source"
fi
cp -r packaging/debian "$source/debian"
(cd "$source" && dpkg-buildpackage -b -us -uc -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" >../build.log 2>&1) || {
  tail -n 40 "$work/build.log" >&2
  exit 1
}
package=$work/tandrix_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb
cp "$package" .
echo "$(basename "$package")"
