#!/usr/bin/env bash
# What a key store take costs for its key's length: keys of 128 bytes (an input of 100 bytes),
# 4 KiB, 1 MiB and 64 MiB cut from a store of 1 GiB, each timed next to writing the same key
# with head -c from the same store in the same round:
#   take   tandrix-cli keystore take --for IN -o OUT -f -q
#   head   head -c KEY keyblock.txt > OUT/KeyFile.txt
# Prints per key its median time and its median ratio to head in the same round, and the
# median ratio of each take to the 1 MiB take in that round.
#
# The store lies in BENCH_DIR's file system, which is what is measured: on ext4 or xfs a store
# above 64 MiB loses its front by collapse (a cut rounded up to the block), on tmpfs or vfat its
# tail is copied to a fresh file. The store is put back to its 1 GiB before every take (not
# timed), and a scratch file as large as the key is written and deleted before each timed case
# (see the notes on benchmarking these machines).
#
# Usage: bench/take_cost.sh [path/to/tandrix-cli]
#   ROUNDS=n (default 7), STORE=bytes (default 1073741824), BENCH_DIR=a folder on the file
#   system to measure (default a new one under /var/tmp), SOURCE_DIR=where the store's
#   original is kept (default BENCH_DIR; elsewhere for a file system with little room, where
#   the tail cannot be copied and the store moves down in place)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-${TANDRIX_CLI:-$here/../build/src/tandrix-cli}}
rounds=${ROUNDS:-7}
store_size=${STORE:-1073741824}
inputs="100 4000 1000000 60000000"  # keys of 128 B, 4 KiB, 1 MiB, 64 MiB

[[ -x $cli ]] || { echo "no tandrix-cli at $cli" >&2; exit 1; }

work=${BENCH_DIR:-$(mktemp -d /var/tmp/tandrix-take-XXXXXX)}
mkdir -p "$work"
chmod 700 "$work"
trap 'rm -rf "$work"; rm -f "${SOURCE_DIR:-$work}/take-cost-source.bin"' EXIT
export XDG_DATA_HOME=$work/data
store_dir=$XDG_DATA_HOME/Orvantek/Random
store=$store_dir/keyblock.txt
out=$work/out
mkdir -p "$store_dir" "$out"
chmod 700 "$XDG_DATA_HOME" "$XDG_DATA_HOME/Orvantek" "$store_dir"
echo "store on $(stat -f -c %T "$store_dir"), $((store_size / 1048576)) MiB, $rounds rounds"

now() { date +%s%N; }

key_of() {
    local n=$1 key=1
    while ((key <= n)); do key=$((key * 2)); done
    echo "$key"
}

prewrite() {
    head -c "$1" /dev/zero >"$work/scratch"
    rm -f "$work/scratch"
}

# The store as it was: a copy of the source, made outside the timed part.
source=${SOURCE_DIR:-$work}/take-cost-source.bin
head -c "$store_size" /dev/urandom >"$source"
reset_store() {
    rm -f "$store" "$store_dir/keyblock.journal" "$store_dir/keyblock.discarded"
    cp "$source" "$store"
    chmod 600 "$store"
    sync "$store"
}

: >"$work/times"
for ((round = 1; round <= rounds; ++round)); do
    for input in $inputs; do
        key=$(key_of "$input")
        truncate -s "$input" "$work/in-$input"
        reset_store
        prewrite "$key"
        start=$(now)
        head -c "$key" "$store" >"$out/KeyFile.txt"
        end=$(now)
        echo "head $key $((end - start))" >>"$work/times"
        rm -f "$out/KeyFile.txt"
        prewrite "$key"
        start=$(now)
        "$cli" keystore take --for "$work/in-$input" -o "$out" -f -q >/dev/null
        end=$(now)
        [[ $(stat -c %s "$out/KeyFile.txt") == "$key" ]] || { echo "take of $key failed" >&2; exit 1; }
        echo "take $key $((end - start))" >>"$work/times"
        rm -f "$out/KeyFile.txt"
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Line n of each case is round n: pairs within a round.
awk '{ n[$1 " " $2]++; print $1, $2, n[$1 " " $2], $3 }' "$work/times" >"$work/rounds"
mib=$(key_of 1000000)
for input in $inputs; do
    key=$(key_of "$input")
    take=$(awk -v k="$key" '$1 == "take" && $2 == k { print $4 / 1e9 }' "$work/rounds" | median)
    head=$(awk -v k="$key" '$1 == "head" && $2 == k { print $4 / 1e9 }' "$work/rounds" | median)
    to_head=$(awk -v k="$key" '$2 == k { t[$1 " " $3] = $4 }
        END { for (r = 1; ("take " r) in t; ++r) print t["take " r] / t["head " r] }' \
        "$work/rounds" | median)
    to_mib=$(awk -v k="$key" -v m="$mib" '$1 == "take" && ($2 == k || $2 == m) { t[$2 " " $3] = $4 }
        END { for (r = 1; (k " " r) in t; ++r) print t[k " " r] / t[m " " r] }' \
        "$work/rounds" | median)
    printf '  key %9d B  take median %7.4f s  head -c %7.4f s  take/head %7.1f  take/1 MiB take %5.2f\n' \
        "$key" "$take" "$head" "$to_head" "$to_mib"
done
