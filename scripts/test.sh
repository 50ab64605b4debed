#!/usr/bin/env bash
# Builds everything and runs every test: first the normal build, then the
# sanitizer build (address + undefined behaviour), then the window tests in a
# thread-sanitizer build. Exits non-zero on any failure. Set
# VEXA_SKIP_SANITIZE=1 to run the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${VEXA_SKIP_SANITIZE:-0}" != "1" ]; then
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON -DVEXA_BUILD_BENCH=OFF
  # The windows and the device worker under the thread sanitizer: any report fails.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_TSAN=ON \
    -DVEXA_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target vexa_window_tests vexa_data vexa_prtcommands vexa_prtlang
  (cd build-tsan && ctest --output-on-failure -j "$jobs" --timeout 600 -R '^gui_')
fi
