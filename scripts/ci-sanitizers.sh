#!/usr/bin/env bash
# The sanitizer builds of CI: every test under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan), and the threaded tests (windows, the start-up thread, the job thread, the mount
# watch, the key statistics' readers) under ThreadSanitizer (build-tsan). Any report fails the
# run. Our own code has no suppressions; the only one is for a leak inside the system's font
# library, which Qt's tests reach. The tests under a real X server (label xserver) run only in
# the README's test command: they check the program's behaviour on a desktop, with the system's
# X, D-Bus and accessibility programs around it, not its memory use. Nor does the package test
# (label package), which checks the Release package that scripts/ci-package.sh builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

root=$(pwd)
asan_dir=${TANDRIX_ASAN_BUILD_DIR:-build-asan}
tsan_dir=${TANDRIX_TSAN_BUILD_DIR:-build-tsan}
jobs=${TANDRIX_SANITIZER_JOBS:-$(nproc)}
stage=${1:-all}

if [ "$stage" = all ] || [ "$stage" = asan ]; then
  cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTANDRIX_WERROR="${TANDRIX_WERROR:-OFF}" -DTANDRIX_SANITIZE="address;undefined" >/dev/null
  cmake --build "$asan_dir" -j "$jobs"
  suppressions="$root/$asan_dir/lsan-suppressions.txt"
  printf 'leak:libfontconfig.so\n' >"$suppressions"
  (
    cd "$asan_dir"
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
      LSAN_OPTIONS="suppressions=$suppressions" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure -j "$jobs" -LE "xserver|package"
  )
fi

if [ "$stage" = all ] || [ "$stage" = tsan ]; then
  cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTANDRIX_WERROR="${TANDRIX_WERROR:-OFF}" -DTANDRIX_SANITIZE=thread >/dev/null
  cmake --build "$tsan_dir" -j "$jobs" \
    --target tandrix_platform_tests tandrix_ui_tests tandrix_engine_tests tandrix_app_tests \
    tandrix_keys_tests
  # The suites of the threaded tests, read from their files so that new ones join in.
  suites=$(cat tests/platform/window_*_test.cpp tests/platform/mount_watch_test.cpp tests/ui/*_test.cpp \
    tests/engine/job*_test.cpp tests/app/batch_job_test.cpp tests/keys/key_statistics_test.cpp 2>/dev/null |
    sed -n 's/^TEST\(_F\)\?(\([A-Za-z0-9_]*\),.*/\2/p' | sort -u | paste -sd '|' -)
  # Some kernels place mappings where ThreadSanitizer cannot shadow them unless the address
  # space layout is fixed.
  run=()
  if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
  fi
  (
    cd "$tsan_dir"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      "${run[@]}" ctest --output-on-failure -j "$jobs" -R "^($suites)\\."
  )
fi
