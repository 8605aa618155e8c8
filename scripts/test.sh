#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Orbilux with its tests and runs every test, unit and end-to-end. The end-to-end tests
# start their own X server (Xvfb), tray host and sound server (PulseAudio, or headless PipeWire).
#
# Without ORBILUX_SANITIZE it also builds with the thread sanitizer (build-tsan) and runs every
# test but the end-to-end ones there first; then every test on the normal build. The exit status
# is non-zero when either run fails, and the last lines are a CTest summary: that of the normal
# run, or, when only the sanitizer run failed, its summary again.
# With ORBILUX_SANITIZE=asan|tsan only that build is made and tested.
set -euo pipefail
cd "$(dirname "$0")/.."
# Sanitized runs: system libraries not built with the sanitizers are suppressed, our code is not.
supp="$PWD/tests/sanitizers"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$supp/tsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

if [ -n "${ORBILUX_SANITIZE:-}" ]; then
  build=$(ORBILUX_TESTS=1 ./scripts/setup.sh | tail -n 1)
  exec ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
fi

build=$(ORBILUX_TESTS=1 ./scripts/setup.sh | tail -n 1)
tsan_build=$(ORBILUX_TESTS=1 ORBILUX_SANITIZE=tsan ./scripts/setup.sh | tail -n 1)

tsan_log="$tsan_build/last-test-run.log"
tsan_status=0
echo "== Thread sanitizer build: every test but the end-to-end ones =="
ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" -LE e2e "$@" 2>&1 |
  tee "$tsan_log" || tsan_status=$?

echo "== Normal build: every test =="
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=$?

if [ "$tsan_status" -ne 0 ]; then
  if [ "$status" -eq 0 ]; then
    echo "== The thread sanitizer run failed: =="
    sed -n '/% tests passed/,$p' "$tsan_log"
  fi
  exit 1
fi
exit "$status"
