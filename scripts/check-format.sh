#!/usr/bin/env bash
# Fails when a C++ file under src/, tests/, fuzz/ or bench/ differs from what .clang-format
# makes of it, and names each such file. clang-format 14 is the version Debian 12 ships;
# another version may format a few constructs differently, so CI pins this one.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null; then
    TANDRIX_EXTRA_PACKAGES="clang-format-14 ${TANDRIX_EXTRA_PACKAGES:-}" scripts/install-deps.sh
fi
differing=0
while IFS= read -r -d '' file; do
    if ! "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "$file: not formatted (run: $formatter -i $file)" >&2
        differing=$((differing + 1))
    fi
done < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')
if ((differing > 0)); then
    echo "check-format: $differing file(s) differ from .clang-format" >&2
    exit 1
fi
echo "check-format: every file matches .clang-format"
