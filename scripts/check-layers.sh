#!/usr/bin/env bash
# Fails on an #include in src/ that runs upward. The folders are layers in this order, each
# above the ones before it: platform, core, keys, engine, system, ui, app. A file may include
# headers of its own folder and of the folders below it. platform/window/ is part of the
# platform layer, but only ui/ and app/ above it may include its headers: the layers between
# decide and report, and what they report is shown by ui/. cli/, the command-line program,
# stands on top beside ui/ and app/ but uses neither, nor platform/window/: it has no window.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=([platform]=0 [core]=1 [keys]=2 [engine]=3 [system]=4 [ui]=5 [app]=6 [cli]=7)
# Layers a folder must not include although they rank below it.
declare -A shunned=([cli]="ui app")
window_rank=${rank[ui]}
violations=0
# Both forms: the angle form searches the same include roots.
include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'

while IFS= read -r -d '' file; do
    folder=${file#src/}
    folder=${folder%%/*}
    own=${rank[$folder]-}
    if [[ -z $own ]]; then
        echo "$file: src/$folder/ is not a layer; add it to scripts/check-layers.sh" >&2
        violations=$((violations + 1))
        continue
    fi
    number=0
    while IFS= read -r line; do
        number=$((number + 1))
        [[ $line =~ $include_pattern ]] || continue
        header=${BASH_REMATCH[1]}
        # A ".." part is looked up beside the including file (or through a layer's own
        # include root) before the roots are searched, so it would reach any layer unseen.
        if [[ /$header/ == */../* ]]; then
            echo "$file:$number: $folder/ includes $header; a path with .. can reach any layer" >&2
            violations=$((violations + 1))
            continue
        fi
        included=${header%%/*}
        [[ $included == "$header" ]] && continue  # beside the file itself
        their=${rank[$included]-}
        [[ -z $their ]] && continue
        if [[ " ${shunned[$folder]-} " == *" $included "* ]]; then
            echo "$file:$number: $folder/ includes $header of $included/, which it must not use" >&2
            violations=$((violations + 1))
        elif [[ $folder == cli && $header == platform/window/* ]]; then
            echo "$file:$number: cli/ includes $header; the command-line program has no window" >&2
            violations=$((violations + 1))
        elif ((their > own)); then
            echo "$file:$number: $folder/ includes $header of $included/, a layer above it" >&2
            violations=$((violations + 1))
        elif [[ $header == platform/window/* && $folder != platform ]] && ((own < window_rank)); then
            echo "$file:$number: $folder/ includes $header; only ui/ and app/ use the window" >&2
            violations=$((violations + 1))
        fi
    done <"$file"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((violations > 0)); then
    echo "check-layers: $violations include(s) run upward" >&2
    exit 1
fi
echo "check-layers: every include in src/ runs to its own layer or one below"
