#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked into a scratch root with dpkg-deb -x, it
# holds the installed layout, its program runs from there through the /usr/bin link (a batch
# run, --help and --version) without writing into its own folder, and lintian, appstreamcli and
# desktop-file-validate accept it. It is built as Debian builds its own: its programs are
# hardened, it runs no ldconfig, every text names the project's version, and the manual page
# says what --help says. Skipped (status 77) unless scripts/ci-package.sh, which builds the
# package first, runs it.
set -uo pipefail
usage="usage: package_test.sh PACKAGE.deb PROJECT-VERSION"
package=${1:?$usage}
project_version=${2:?$usage}
# Only a package just built from this tree says anything about it: one left from an earlier
# build would be checked instead, so the test runs when scripts/ci-package.sh asks for it.
[ "${TANDRIX_PACKAGE_TEST:-}" = 1 ] || { echo "run scripts/ci-package.sh to build and check the package"; exit 77; }
[ -f "$package" ] || { echo "no package at $package: run scripts/build-deb.sh"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tandrix-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$package" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

# Qt's Wayland platform is recommended: without it a Wayland desktop runs the program on XWayland.
dpkg-deb -f "$package" Recommends | grep -qw qt6-wayland || fail "Recommends does not name qt6-wayland"

id=org.tandrix.Tandrix
hicolor=usr/share/icons/hicolor
for file in usr/lib/tandrix/tandrix usr/lib/tandrix/tandrix-qt.so usr/lib/tandrix/ReadMe.htm \
  usr/lib/tandrix/DefSet.txt usr/share/applications/$id.desktop usr/share/mime/packages/$id.xml \
  usr/share/metainfo/$id.metainfo.xml usr/share/man/man1/tandrix.1.gz \
  usr/bin/tandrix-cli usr/share/man/man1/tandrix-cli.1.gz \
  usr/share/bash-completion/completions/tandrix-cli \
  usr/share/doc/tandrix/changelog.Debian.gz usr/share/doc/tandrix/copyright \
  $hicolor/scalable/apps/$id.svg $hicolor/48x48/apps/$id.png $hicolor/256x256/apps/$id.png \
  $hicolor/scalable/mimetypes/application-x-tandrix.svg \
  $hicolor/48x48/mimetypes/application-x-tandrix.png \
  $hicolor/256x256/mimetypes/application-x-tandrix.png; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
[ "$(readlink "$root/usr/bin/tandrix")" = ../lib/tandrix/tandrix ] ||
  fail "/usr/bin/tandrix is not a link to ../lib/tandrix/tandrix"
for size in 48 256; do
  for png in "$root/$hicolor/${size}x$size"/*/*.png; do
    file -b "$png" | grep -q "$size x $size" || fail "$png is not $size x $size"
  done
done
for binary in usr/lib/tandrix/tandrix usr/lib/tandrix/tandrix-qt.so usr/bin/tandrix-cli; do
  file -b "$root/$binary" | grep -q ', stripped' || fail "/$binary is not stripped"
done
for page in tandrix tandrix-cli; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "the manual page $page.1.gz is no gzip file"
done
bash -n "$root/usr/share/bash-completion/completions/tandrix-cli" ||
  fail "the bash completion of tandrix-cli does not parse"

# The installed program, started through its link, in a home of its own.
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share
export XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache
export TANDRIX_DRIVES="C=/:fixed"
mkdir -p "$HOME/work"
printf 'attack at dawn\n' >"$HOME/work/a.txt"
installed_before=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)
program=$root/usr/bin/tandrix
"$program" "/i=$HOME/work/a.txt" /s=correct-horse 2>"$scratch/stderr"
status=$?
[ $status -eq 0 ] || fail "batch run ended with $status: $(cat "$scratch/stderr")"
if [ -f "$HOME/work/XOR a.txt" ]; then
  cmp -s "$HOME/work/a.txt" "$HOME/work/XOR a.txt" && fail "the batch run's output is its input"
  # The same operation on the output gives the input back, under the name "XOR XOR a.txt".
  "$program" "/i=$HOME/work/XOR a.txt" /s=correct-horse 2>"$scratch/stderr" ||
    fail "second batch run: $(cat "$scratch/stderr")"
  cmp -s "$HOME/work/a.txt" "$HOME/work/XOR XOR a.txt" ||
    fail "the second batch run did not give the file back"
else
  fail "the batch run wrote no \"XOR a.txt\""
fi
help=$("$program" --help)
status=$?
[ $status -eq 0 ] || fail "--help ended with $status"
grep -q '/i=' <<<"$help" || fail "--help printed no usage: $help"
version=$("$program" --version)
status=$?
[ $status -eq 0 ] || fail "--version ended with $status"
[ "$version" = "Tandrix $project_version" ] || fail "--version printed \"$version\""
# The command-line program, unpacked: its version, and an XOR with a key string from a pipe
# that the same command turns back.
cli=$root/usr/bin/tandrix-cli
version=$("$cli" --version)
status=$?
[ $status -eq 0 ] || fail "tandrix-cli --version ended with $status"
[ "$version" = "tandrix-cli $project_version" ] || fail "tandrix-cli --version printed \"$version\""
mkdir -p "$HOME/cli"
printf 'attack at dawn\n' >"$HOME/cli/b.txt"
printf 'correct-horse\n' | "$cli" xor "$HOME/cli/b.txt" --key-string-stdin -q >/dev/null 2>"$scratch/stderr" ||
  fail "tandrix-cli xor: $(cat "$scratch/stderr")"
printf 'correct-horse\n' | "$cli" xor "$HOME/cli/XOR b.txt" --key-string-stdin -q >/dev/null 2>"$scratch/stderr" ||
  fail "tandrix-cli xor of its output: $(cat "$scratch/stderr")"
cmp -s "$HOME/cli/b.txt" "$HOME/cli/XOR XOR b.txt" || fail "tandrix-cli xor did not give the file back"
# The batch run and tandrix-cli make the same file from the same key string.
cmp -s "$HOME/work/XOR a.txt" "$HOME/cli/XOR b.txt" || fail "tandrix-cli and the batch run differ"
# The packaged programs read no test switches: a job that a test build would hold with its key
# in memory (creating the named file first) runs to its end, and no switch's name is in them.
printf 'attack at dawn\n' >"$HOME/work/held.txt"
TANDRIX_TEST_JOB_HOLD="$scratch/held" TANDRIX_TEST_NAMED_TEMPORARY=1 TANDRIX_TEST_NO_COLLAPSE=1 \
  timeout 60 "$program" "/i=$HOME/work/held.txt" /s=correct-horse 2>"$scratch/stderr"
status=$?
[ $status -eq 0 ] || fail "batch run with the test switches set ended with $status: $(cat "$scratch/stderr")"
[ -e "$scratch/held" ] && fail "the packaged batch run obeyed TANDRIX_TEST_JOB_HOLD"
printf 'correct-horse\n' | TANDRIX_TEST_JOB_HOLD="$scratch/held-cli" timeout 60 \
  "$cli" xor "$HOME/cli/b.txt" --key-string-stdin -q -o "$HOME/work" >/dev/null 2>"$scratch/stderr" ||
  fail "tandrix-cli xor with the test switches set: $(cat "$scratch/stderr")"
[ -e "$scratch/held-cli" ] && fail "the packaged tandrix-cli obeyed TANDRIX_TEST_JOB_HOLD"
for binary in usr/lib/tandrix/tandrix usr/lib/tandrix/tandrix-qt.so usr/bin/tandrix-cli; do
  if grep -a -o 'TANDRIX_TEST_[A-Z_]*' "$root/$binary" >"$scratch/switches"; then
    fail "/$binary names test switches: $(sort -u "$scratch/switches" | paste -sd ' ')"
  fi
done
[ "$(cd "$root" && find . -printf '%p %s %T@\n' | sort)" = "$installed_before" ] ||
  fail "the program wrote into its installed folders"

# The package's version and every text in it that names one: the project's.
[ "$(dpkg-deb -f "$package" Version)" = "$project_version-1" ] ||
  fail "the package's version is $(dpkg-deb -f "$package" Version)"
zcat "$root/usr/share/doc/tandrix/changelog.Debian.gz" | head -n 1 | grep -qF "tandrix ($project_version-" ||
  fail "the changelog's top entry is not $project_version"
for text in "usr/lib/tandrix/ReadMe.htm:<h1>Tandrix $project_version</h1>" \
  "usr/share/metainfo/$id.metainfo.xml:<release version=\"$project_version\"" \
  "usr/share/man/man1/tandrix.1.gz:\"Tandrix $project_version\"" \
  "usr/share/man/man1/tandrix-cli.1.gz:\"Tandrix $project_version\""; do
  zcat -f "$root/${text%%:*}" | grep -qF -- "${text#*:}" || fail "/${text%%:*} lacks ${text#*:}"
done

# Debian's build flags: every program and the module are position independent, bound now,
# read-only after relocation and with the stack protector; the programs call fortified
# functions (the module is built with the same flags, but none of its calls has a size the
# compiler knows, so none is fortified).
# (grep -q reads from a variable: ending a pipe early would fail it under pipefail.)
for binary in usr/lib/tandrix/tandrix usr/lib/tandrix/tandrix-qt.so usr/bin/tandrix-cli; do
  elf=$root/$binary
  grep -q 'Type: *DYN' <<<"$(readelf -h "$elf")" || fail "/$binary is not position independent"
  dynamic=$(readelf -d "$elf")
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "/$binary is not bound now"
  grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || fail "/$binary has no RELRO segment"
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "/$binary has no stack protector"
  case $binary in
    *.so) ;;
    *)
      grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "/$binary is no PIE program"
      grep -qE '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "/$binary calls no fortified function"
      ;;
  esac
done
# Nothing of the package is on the linker's path, so its maintainer scripts and triggers
# never run ldconfig.
dpkg-deb -e "$package" "$scratch/control"
if grep -rl ldconfig "$scratch/control" >/dev/null 2>&1; then
  fail "the package's control files run ldconfig: $(grep -rl ldconfig "$scratch/control")"
fi

# The desktop entry can be found by what the program does.
grep -q '^Keywords=.*encrypt;' "$root/usr/share/applications/$id.desktop" ||
  fail "the desktop entry has no Keywords"

# tandrix(1) says what --help says, and where the per-user files lie.
# Set as one long line without hyphenation, so that a phrase is never broken.
manual=$(zcat "$root/usr/share/man/man1/tandrix.1.gz" | groff -man -Tascii -rHY=0 -rLL=1000n 2>/dev/null |
  col -b | tr -s ' \n' ' ')
for said in '--help' '-h' '--version' 'recognised only as the one argument' \
  '/o=, /s= and /f= in lower case only' '/i= may be written in any letter case' \
  'Orvantek/Tockwell/PAD.txt' 'Orvantek/Random/keyblock.txt' 'mimeapps.list' \
  'applications/org.tandrix.Tandrix.desktop' 'mime/packages/org.tandrix.Tandrix.xml' \
  'tandrix-cli(1)'; do
  grep -qF -- "$said" <<<"$manual" || fail "tandrix(1) does not say \"$said\""
done

# The package's own checks: lintian's errors fail, and so do its hardening and ldconfig tags
# and a desktop entry without keywords even where they are only pedantic (the rest is
# listed); the desktop entry and the AppStream component validate.
lintian --pedantic --fail-on error --tag-display-limit 0 "$package" >"$scratch/lintian" 2>/dev/null ||
  fail "lintian reports errors: $(cat "$scratch/lintian")"
cat "$scratch/lintian"
if grep -E 'hardening|ldconfig|desktop-entry-lacks-keywords' "$scratch/lintian"; then
  fail "lintian reports hardening, ldconfig or keyword tags"
fi
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"

[ $failures -eq 0 ] && echo "package checks passed" && exit 0
exit 1
