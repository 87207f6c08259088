#!/usr/bin/env bash
# Speed of tandrix-cli analyse against ent and against reading the file, side by side.
#
# For a random file in /dev/shm (1 GiB unless SIZE says otherwise; page-cached, since tmpfs
# is memory), every round times, one after another:
#   cat      cat FILE > /dev/null
#   analyse  tandrix-cli analyse FILE --json > /dev/null   (every statistic and the rating)
#   ent      ent FILE > /dev/null
# and prints each case's median time and the medians of the per-round ratios ent / analyse
# and analyse / cat, which are steadier than absolute times on these machines.
#
# Usage: bench/analyse_throughput.sh [path/to/tandrix-cli]
#   ROUNDS=n (default 5), SIZE=bytes (default 1073741824), BENCH_DIR=/dev/shm/...
# ent is Debian's package "ent" (apt-get install ent).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-${TANDRIX_CLI:-$here/../build/src/tandrix-cli}}
rounds=${ROUNDS:-5}
size=${SIZE:-1073741824}

[[ -x $cli ]] || { echo "no tandrix-cli program at $cli" >&2; exit 1; }
command -v ent >/dev/null || { echo "ent is needed (apt-get install ent)" >&2; exit 1; }

work=${BENCH_DIR:-$(mktemp -d /dev/shm/tandrix-analyse-bench-XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
file=$work/pad.bin
head -c "$size" /dev/urandom >"$file"
cat "$file" >/dev/null

now() { date +%s%N; }
# time_case NAME COMMAND...: appends "ROUND NAME NANOSECONDS" to the results.
time_case() {
    local name=$1
    shift
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    echo "$round $name $(( end - start ))" >>"$work/times"
}

for round in $(seq 1 "$rounds"); do
    time_case cat cat "$file"
    time_case analyse "$cli" analyse "$file" --json
    time_case ent ent "$file"
done

echo "file: $size bytes, $rounds rounds, $(nproc) processors"
awk '
    { t[$1, $2] = $3; names[$2] = 1; n = ($1 > n ? $1 : n) }
    function median(a, k,    i, j, x) {
        for (i = 2; i <= k; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
        return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }
    END {
        split("cat analyse ent", order, " ")
        for (o = 1; o <= 3; o++) {
            name = order[o]
            for (r = 1; r <= n; r++) v[r] = t[r, name] / 1e9
            printf "%-8s median %.3f s\n", name, median(v, n)
        }
        for (r = 1; r <= n; r++) v[r] = t[r, "ent"] / t[r, "analyse"]
        printf "ent / analyse   median ratio %.1f\n", median(v, n)
        for (r = 1; r <= n; r++) v[r] = t[r, "analyse"] / t[r, "cat"]
        printf "analyse / cat   median ratio %.2f\n", median(v, n)
    }' "$work/times"
