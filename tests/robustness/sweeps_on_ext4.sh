#!/usr/bin/env bash
# Runs the key store's crash and I/O-error sweeps with their temporary folders on ext4, for a
# machine whose own temporary folder cannot collapse ranges (tmpfs, an overlay): there the
# sweeps skip the rows of a large store's cut rounded up to the block. As root, in a mount
# namespace of its own, it makes a small ext4 image, mounts it as TMPDIR and runs the sweeps
# there. Exits 77 (skipped) where the temporary folder collapses already (the sweeps run those
# rows themselves), or without root, mkfs.ext4, a mount namespace or a loop device.
#
# Usage: sweeps_on_ext4.sh path/to/tandrix_robustness_tests
set -euo pipefail
tests=$1
case $(stat -f -c %T "${TMPDIR:-/tmp}") in
    ext2/ext3 | xfs | f2fs)
        echo "the temporary folder collapses ranges: the sweeps run every row there"
        exit 77 ;;
esac
[[ $(id -u) == 0 ]] || { echo "mounting an ext4 image needs root"; exit 77; }
command -v mkfs.ext4 >/dev/null || { echo "no mkfs.ext4 (e2fsprogs)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
truncate -s 512M "$work/ext4.img"
mkfs.ext4 -q -F "$work/ext4.img"
mkdir "$work/mnt"
status=0
unshare -m --propagation private sh -c '
    mount -o loop "$1/ext4.img" "$1/mnt" || exit 99
    chmod 1777 "$1/mnt"
    TMPDIR="$1/mnt" exec "$2" --gtest_filter="KeyStoreCrashTest.A*"' sh "$work" "$tests" ||
    status=$?
if [[ $status == 99 ]]; then
    echo "no mount namespace or loop device here"
    exit 77
fi
exit "$status"
