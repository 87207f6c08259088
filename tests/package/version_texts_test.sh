#!/usr/bin/env bash
# One version number: every text that names the version is made from project(VERSION) at
# configure time, and the Debian changelog, which dh reads for the package's version, has it
# in its top entry. Fails on a template or source file that writes a version out by hand, on a
# generated text that names another version, and on a changelog that is behind or ahead.
set -uo pipefail
usage="usage: version_texts_test.sh SOURCE-DIR BUILD-DIR PROJECT-VERSION"
source_dir=${1:?$usage}
build_dir=${2:?$usage}
version=${3:?$usage}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

top=$(head -n 1 "$source_dir/packaging/debian/changelog")
[[ $top =~ ^tandrix\ \(([^-\)]+)-[^\)]+\) ]] || fail "the changelog's top line reads \"$top\""
[ "${BASH_REMATCH[1]:-}" = "$version" ] ||
  fail "the changelog's top entry is ${BASH_REMATCH[1]:-none}, the project $version"

# A version written by hand where the program or the package shows it.
written=$(cd "$source_dir" && grep -rnE \
  'Tandrix [0-9]+\.[0-9]+|tandrix-cli [0-9]+\.[0-9]+|release version="[0-9]' \
  src packaging --include='*.cpp' --include='*.h' --include='*.in' --include='*.desktop' \
  --include='*.xml')
[ -z "$written" ] || fail "versions written out by hand:
$written"

for text in "src/ReadMe.htm:<title>Tandrix $version - ReadMe</title>" \
  "src/ReadMe.htm:<h1>Tandrix $version</h1>" \
  "packaging/tandrix.1:.TH TANDRIX 1 \"December 2026\" \"Tandrix $version\"" \
  "packaging/tandrix-cli.1:.TH TANDRIX-CLI 1 \"December 2026\" \"Tandrix $version\"" \
  "packaging/tandrix-cli.1:prints \"tandrix-cli $version\"." \
  "packaging/org.tandrix.Tandrix.metainfo.xml:<release version=\"$version\"" \
  "src/generated/core/product_version.h:kProductTitle[] = \"Tandrix $version\";"; do
  file=${text%%:*}
  grep -qF -- "${text#*:}" "$build_dir/$file" || fail "$file lacks: ${text#*:}"
done

[ $failures -eq 0 ] && echo "version texts agree on $version" && exit 0
exit 1
