#!/usr/bin/env bash
# What the key-use record costs a batch run with a key file, side by side in the same rounds.
#
# On a 256 MiB random input and key file in /dev/shm, every round times, one after another:
#   off    tandrix /i=IN /f=KEY with XDG_STATE_HOME=/dev/null/none (no record can be made)
#   new    the same with an empty state folder: the key is new, its entry is made
#   known  the same with the key already entered for this input: it is hashed first
#   limit  the plain read/xor/write loop of /work/shared/bench/limit-keyfile.cpp when it is
#          given as LIMIT=path/to/built/limit (rw, 1 MiB buffers)
# and prints each case's median ratio to off (and to limit) in the same round. Before every
# timed case a scratch file as large as the output is written and deleted.
#
# Usage: bench/key_use_cost.sh [path/to/tandrix]   ROUNDS=n (default 9), SIZE=bytes
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tandrix=${1:-${TANDRIX:-$here/../build/src/tandrix}}
rounds=${ROUNDS:-9}
size=${SIZE:-268435456}
limit=${LIMIT:-}
[[ -x $tandrix ]] || { echo "no tandrix program at $tandrix" >&2; exit 1; }

work=$(mktemp -d /dev/shm/tandrix-key-use-XXXXXX)
trap 'rm -rf "$work"' EXIT
in=$work/in.bin
key=$work/key.bin
out="$work/XOR in.bin"
head -c "$size" /dev/urandom >"$in"
head -c "$size" /dev/urandom >"$key"

now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# time_case NAME STATE COMMAND...: one timed run with XDG_STATE_HOME=STATE.
time_case() {
    local name=$1 state=$2
    shift 2
    head -c "$size" /dev/zero >"$work/scratch"
    rm -f "$work/scratch" "$out" "$work/limit.out"
    local start end
    start=$(now)
    XDG_STATE_HOME=$state "$@" >/dev/null
    end=$(now)
    echo "$name $round $((end - start))" >>"$work/times"
}

# The known key's record: entered once for this input, before the rounds.
XDG_STATE_HOME=$work/known "$tandrix" "/i=$in" "/f=$key" >/dev/null
: >"$work/times"
for ((round = 1; round <= rounds; ++round)); do
    time_case off /dev/null/none "$tandrix" "/i=$in" "/f=$key"
    rm -rf "$work/new"
    time_case new "$work/new" "$tandrix" "/i=$in" "/f=$key"
    time_case known "$work/known" "$tandrix" "/i=$in" "/f=$key"
    [[ -n $limit ]] && time_case limit /dev/null/none "$limit" rw "$in" "$key" "$work/limit.out" 1048576
done

echo "input $((size / 1048576)) MiB, $rounds rounds"
for name in off new known limit; do
    grep -q "^$name " "$work/times" || continue
    t=$(awk -v n=$name '$1 == n { print $3 / 1e9 }' "$work/times" | median)
    line=$(printf '  %-6s median %6.3f s' "$name" "$t")
    for base in off limit; do
        grep -q "^$base " "$work/times" || continue
        # Each round's time over the base's time in the same round.
        r=$(awk -v n=$name -v b=$base '$1 == b { base[$2] = $3 } $1 == n { mine[$2] = $3 }
                END { for (k in mine) if (k in base) print mine[k] / base[k] }' "$work/times" |
            median)
        line+=$(printf '  /%s %.3f' "$base" "$r")
    done
    echo "$line"
done
