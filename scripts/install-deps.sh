#!/usr/bin/env bash
# Installs the Debian packages Tandrix needs to build, test and run, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libx11-dev
  fonts-liberation fonts-dejavu-core xdg-utils shared-mime-info desktop-file-utils libglib2.0-bin file libfile-mimeinfo-perl
  openssl time
  # The key-use record's keyed hashes.
  libsodium-dev libxxhash-dev
  # The Debian package: its build (dpkg-shlibdeps) and its checks.
  dpkg-dev lintian appstream
  # The Debian package's build from debian/ (scripts/build-deb.sh): dh and its cmake build
  # system, under fakeroot.
  debhelper fakeroot
  # The tests under a real X server: the server, a window manager, input and window tools, a
  # screenshot tool, the session and accessibility buses, and Python's AT-SPI bindings.
  xvfb openbox xdotool x11-utils imagemagick dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  # The test on a Wayland desktop: the compositor (headless backend) and Qt's Wayland platform.
  weston qt6-wayland
  # The screen reader test: Orca itself and the speech server it talks to.
  orca speech-dispatcher
)
if [ "${TANDRIX_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$TANDRIX_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
