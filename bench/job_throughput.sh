#!/usr/bin/env bash
# Throughput and memory of the batch run against cat and openssl, side by side.
#
# For a 256 MiB and a 1 GiB random input in /dev/shm, every round times, one after another:
#   cat      cat IN > OUT
#   openssl  openssl enc -aes-256-ctr -pbkdf2 -pass pass:x -in IN -out OUT
#   file     tandrix /i=IN /f=KEY   (a random key file as long as the input)
#   string   tandrix /i=IN /s=S     (a 45-byte key string)
# and prints, per size, each case's median ratio of its time to cat's in the same round (and,
# less disturbed by other load on the machine, the same ratio of processor time, user and
# system), and the batch run's peak resident memory over all rounds.
#
# Before every timed case a scratch file as large as the output is written and deleted, so
# that each case writes into memory the machine has just handed out (see the notes on
# benchmarking these machines).
#
# Usage: bench/job_throughput.sh [path/to/tandrix]
#   ROUNDS=n (default 7), SIZES="268435456 1073741824", BENCH_DIR=/dev/shm/...
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tandrix=${1:-${TANDRIX:-$here/../build/src/tandrix}}
rounds=${ROUNDS:-7}
sizes=${SIZES:-"268435456 1073741824"}
key_string=0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHI  # 45 bytes

[[ -x $tandrix ]] || { echo "no tandrix program at $tandrix" >&2; exit 1; }
for tool in openssl /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

work=${BENCH_DIR:-$(mktemp -d /dev/shm/tandrix-bench-XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }

# Writes and deletes n bytes, so the next write meets the same memory as every other.
prewrite() {
    head -c "$1" /dev/zero >"$work/scratch"
    rm -f "$work/scratch"
}

# time_case NAME OUTPUT COMMAND...: runs the command under /usr/bin/time, appends
# "NAME NANOSECONDS PEAK_KIB CPU_SECONDS" to the results, removes the output.
time_case() {
    local name=$1 output=$2
    shift 2
    prewrite "$size"
    local start end
    start=$(now)
    /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@"
    end=$(now)
    [[ -s $output ]] || { echo "$name wrote no output" >&2; exit 1; }
    read -r rss user system <"$work/rss"
    echo "$name $(( end - start )) $rss $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" \
        >>"$work/times"
    rm -f "$output"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for size in $sizes; do
    in=$work/in.bin
    key=$work/key.bin
    head -c "$size" /dev/urandom >"$in"
    head -c "$size" /dev/urandom >"$key"
    out=$work/out.bin
    xor_out="$work/XOR in.bin"
    : >"$work/times"

    for ((round = 1; round <= rounds; ++round)); do
        time_case cat "$out" sh -c 'cat "$1" > "$2"' sh "$in" "$out"
        time_case openssl "$out" openssl enc -aes-256-ctr -pbkdf2 -pass pass:x -in "$in" -out "$out"
        time_case file "$xor_out" "$tandrix" "/i=$in" "/f=$key"
        time_case string "$xor_out" "$tandrix" "/i=$in" "/s=$key_string"
    done

    echo "input $((size / 1048576)) MiB, $rounds rounds (ratio = time / cat's time in the same round)"
    # One line per round and case: the case's time next to the round's cat time.
    awk '$1 == "cat" { cat = $2; catCpu = $4 }
         $1 != "cat" { print $1, $2 / cat, (catCpu > 0 ? $4 / catCpu : 0) }' "$work/times" >"$work/ratios"
    for name in cat openssl file string; do
        t=$(awk -v n=$name '$1 == n { print $2 / 1e9 }' "$work/times" | median)
        mb_s=$(awk -v t="$t" -v s="$size" 'BEGIN { printf "%.0f", s / t / 1e6 }')
        if [[ $name == cat ]]; then
            printf '  %-8s median %6.3f s  %5s MB/s\n' "$name" "$t" "$mb_s"
        else
            r=$(awk -v n=$name '$1 == n { print $2 }' "$work/ratios" | median)
            c=$(awk -v n=$name '$1 == n { print $3 }' "$work/ratios" | median)
            printf '  %-8s median %6.3f s  %5s MB/s  ratio to cat %.2f  (processor time %.2f)\n' \
                "$name" "$t" "$mb_s" "$r" "$c"
        fi
    done
    peak=$(awk '$1 == "file" || $1 == "string" { if ($3 > m) m = $3 } END { print m }' "$work/times")
    printf '  tandrix peak resident memory %.1f MB (file key %.1f MB, key string %.1f MB)\n' \
        "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
        "$(awk '$1 == "file" { if ($3 > m) m = $3 } END { print m / 1024 }' "$work/times")" \
        "$(awk '$1 == "string" { if ($3 > m) m = $3 } END { print m / 1024 }' "$work/times")"
    rm -f "$in" "$key"
done
