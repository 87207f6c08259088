#!/usr/bin/env bash
# Builds every fuzz target with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a bounded time on its seed corpus; a crash, a sanitizer report or a broken
# property fails. Seconds per target: TANDRIX_FUZZ_SECONDS (40: twelve targets fuzz 8 min
# in all, the stage's share of CI's time on two processors).
set -euo pipefail
cd "$(dirname "$0")/.."
TANDRIX_EXTRA_PACKAGES="clang libclang-rt-14-dev ${TANDRIX_EXTRA_PACKAGES:-}" scripts/install-deps.sh

build_dir=${TANDRIX_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${TANDRIX_FUZZ_SECONDS:-40}
jobs=${TANDRIX_FUZZ_BUILD_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANDRIX_WERROR="${TANDRIX_WERROR:-OFF}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTANDRIX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" --target tandrix_fuzzers -j "$jobs"

# libFuzzer ends a run without the targets' clean-up, so their work folders go here.
scratch="$build_dir/fuzz-tmp"
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  fuzzer="$build_dir/fuzz/fuzz_$name"
  # New finds go to a working copy, so the committed seeds stay as they are.
  work="$build_dir/fuzz-corpus/$name"
  artifacts="$build_dir/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  log="$build_dir/fuzz-$name.log"
  # Prompts that the code under test writes to stderr are dropped; libFuzzer and the
  # sanitizers keep their own output.
  if TMPDIR="$(pwd)/$scratch" "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$work" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
    corpus=$(find "$work" -type f | wc -l)
    echo "fuzz $name: ${runs:-?} runs in ${seconds} s, seeds $(find "$seeds" -type f | wc -l), corpus now $corpus"
  else
    echo "fuzz $name: FAILED, input kept in $artifacts" >&2
    grep -E 'property broken|ERROR|SUMMARY|#[0-9]+ 0x' "$log" | head -n 40 >&2 || true
    failed=1
  fi
done
rm -rf "$scratch"
exit $failed
