#!/usr/bin/env bash
# Fails on an include in src/ that a folder may not make. Each folder states the folders it
# may include (docs/architecture.md's table); the window library, platform/window/ and
# platform/shell.h (the shell's dialogs and opener, which run on it), counts as a folder of
# its own that only ui/ and app/ may include. Two listings are judged:
# - every #include written in src/ (both forms; the angle form searches the same include
#   roots), and a path with a ".." part, which is found beside the including file and so
#   past the include roots, is refused outright;
# - every header the compiler read for each object of src/ in a build (ninja's dependency
#   log), so a header reached through another one counts as well.
#
# Usage: scripts/check-layers.sh [build-dir]   (default $TANDRIX_BUILD_DIR, else build/; the
#        build must be complete)
#        scripts/check-layers.sh --probes      (the judgement refuses crafted dependency
#        listings of known faults and accepts a sound one)
set -euo pipefail
cd "$(dirname "$0")/.."
source_root=$(pwd -P)/src

# The folders each folder may include, its own among them.
may_include="platform:platform
window:window platform
core:core platform
keys:keys core platform
engine:engine keys core platform
system:system core platform
ui:ui system engine keys core platform window
app:app ui system engine keys core platform window
cli:cli system engine keys core platform"

# Judges pairs "source<TAB>included<TAB>where" on stdin, both paths under src/ (an included
# path outside it, such as a system header, is not judged). Prints one line per violation and
# answers how many there were as its exit status (255 at most).
judge() {
    awk -F '\t' -v rules="$may_include" '
        function shown(name) { return name == "window" ? "the window library" : name "/" }
        function folder(path) {
            if (path ~ /^platform\/window\// || path ~ /^platform\/shell\.(h|cpp)$/)
                return "window"
            sub(/\/.*/, "", path)
            return path in allowed ? path : ""
        }
        BEGIN {
            n = split(rules, lines, "\n")
            for (i = 1; i <= n; ++i) {
                split(lines[i], parts, ":")
                allowed[parts[1]] = " " parts[2] " "
                listed[parts[1]] = parts[2]
            }
        }
        {
            own = folder($1)
            if (own == "") {
                if (!(("unknown " $1) in seen)) {
                    seen["unknown " $1] = 1
                    print "src/" $1 ": src/" substr($1, 1, index($1, "/") - 1) \
                          "/ is not a layer; add it to scripts/check-layers.sh"
                    ++violations
                }
                next
            }
            their = folder($2)
            if (their == "" || index(allowed[own], " " their " ") > 0)
                next
            if (((own " " $2 " " $1) in seen))
                next
            seen[own " " $2 " " $1] = 1
            print $3 ": " shown(own) " includes " $2 " of " shown(their) \
                  ", which it may not include (it may: " listed[own] ")"
            ++violations
        }
        END { exit violations > 255 ? 255 : violations }'
}

# The includes written in src/, as pairs; a ".." path is reported here, left out, and makes
# the answer false.
written_includes() {
    local file line number header dotted=0
    local pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'
    while IFS= read -r -d '' file; do
        number=0
        while IFS= read -r line; do
            number=$((number + 1))
            [[ $line =~ $pattern ]] || continue
            header=${BASH_REMATCH[1]}
            if [[ /$header/ == */../* ]]; then
                echo "$file:$number: includes $header; a path with .. can reach any layer" >&2
                dotted=$((dotted + 1))
                continue
            fi
            printf '%s\t%s\t%s\n' "${file#src/}" "$header" "$file:$number"
        done <"$file"
    done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
    ((dotted == 0))
}

# A dependency listing in the form of `ninja -t deps` (an object's line, then one indented
# line per file it was built from, the source first), as pairs: the object's source and each
# header, both under src/. Headers are read through the include roots of build_dir
# (src/include/<root>/<folder>/...) or from the source tree itself.
included_by_objects() {
    local build_dir=$1
    awk -v src="$source_root/" -v roots="$build_dir/src/include/" -v build="$build_dir/" '
        function under_src(path) {
            if (path !~ /^\//)
                path = build path
            if (index(path, roots) == 1) {
                path = substr(path, length(roots) + 1)
                return substr(path, index(path, "/") + 1)
            }
            return index(path, src) == 1 ? substr(path, length(src) + 1) : ""
        }
        /^[^ ]/ {
            object = $1
            sub(/:$/, "", object)
            # A record of an object that is no longer built as it was does not count.
            judged = $0 !~ /\(STALE\)/
            source = ""
            next
        }
        judged && /^ / {
            path = under_src($1)
            if (source == "") {
                source = path
                if (source == "") {
                    judged = 0
                } else {
                    ++objects
                    # The source itself, so that one including nothing of src/ is seen built.
                    printf "%s\t%s\tsrc/%s\n", source, source, source
                }
            } else if (path != "") {
                printf "%s\t%s\tsrc/%s, as built (%s)\n", source, path, source, object
            }
        }
        END {
            if (objects == 0) {
                print "check-layers: the dependency listing names no object of src/" > "/dev/stderr"
                exit 1
            }
        }'
}

# Each probe is a fault the judgement must find in a crafted listing: a folder that includes
# one it may not, the shell's dialogs below ui/, and a window header reached through a
# platform header that is not the window library's.
run_probes() {
    local build=/probe-build failures=0 listing verdict
    local sound="src/CMakeFiles/tandrix_ui.dir/ui/file_dialogs.cpp.o: #deps 3 (VALID)
    $source_root/ui/file_dialogs.cpp
    $build/src/include/platform/platform/types.h
    $build/src/include/window/platform/shell.h
    $build/src/include/window/platform/window/dialog.h
"
    local -a probes=(
        "src/CMakeFiles/tandrix_system.dir/system/desktop_path.cpp.o: #deps 2 (VALID)
    $source_root/system/desktop_path.cpp
    $build/src/include/engine/engine/job.h
"
        "src/CMakeFiles/tandrix_keys.dir/keys/key_generator.cpp.o: #deps 4 (VALID)
    $source_root/keys/key_generator.cpp
    $build/src/include/platform/platform/types.h
    $build/src/include/window/platform/shell.h
    $build/src/include/window/platform/window/dialog.h
"
        "src/CMakeFiles/tandrix_engine.dir/engine/job.cpp.o: #deps 3 (VALID)
    $source_root/engine/job.cpp
    $build/src/include/platform/platform/files.h
    $source_root/platform/window/window_model.h
"
    )
    if ! included_by_objects "$build" <<<"$sound" | judge >/dev/null; then
        echo "check-layers --probes: a sound listing was refused" >&2
        failures=$((failures + 1))
    fi
    for listing in "${probes[@]}"; do
        if verdict=$(included_by_objects "$build" <<<"$listing" | judge); then
            echo "check-layers --probes: this listing passed:" >&2
            echo "$listing" >&2
            failures=$((failures + 1))
        else
            echo "refused as it must be: $verdict"
        fi
    done
    if ((failures > 0)); then
        exit 1
    fi
    echo "check-layers --probes: every probe is refused"
}

if [[ ${1-} == --probes ]]; then
    run_probes
    exit 0
fi

build_dir=${1:-${TANDRIX_BUILD_DIR:-build}}
if [[ ! -f $build_dir/build.ninja ]]; then
    echo "check-layers: $build_dir is not a Ninja build; build first (scripts/build.sh)" >&2
    exit 1
fi
build_dir=$(cd "$build_dir" && pwd)

status=0
written=$(written_includes) || status=1
listing=$(ninja -C "$build_dir" -t deps) || status=1
reached=$(included_by_objects "$build_dir" <<<"$listing") || status=1
# A source the build did not compile is judged as written only: the build must be whole.
unbuilt=$(comm -23 <(find src -type f -name '*.cpp' | sed 's|^src/||' | sort) \
    <(cut -f1 <<<"$reached" | sort -u))
if [[ -n $unbuilt ]]; then
    echo "check-layers: not compiled in $build_dir, so not judged as built: ${unbuilt//$'\n'/ }" >&2
    status=1
fi
if ! printf '%s\n%s\n' "$written" "$reached" | grep . | judge >&2; then
    status=1
fi
if ((status != 0)); then
    echo "check-layers: src/ does not keep the layer rule (see above)" >&2
    exit 1
fi
echo "check-layers: every folder of src/ includes only what it may, as written and as built"
