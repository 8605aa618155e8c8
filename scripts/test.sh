#!/usr/bin/env bash
# Builds Orbilux with its tests and runs every test, unit and end-to-end. The end-to-end tests
# start their own X server (Xvfb), tray host and sound server (PulseAudio, or headless PipeWire).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(ORBILUX_TESTS=1 ./scripts/setup.sh | tail -n 1)
# Sanitized runs: system libraries not built with the sanitizers are suppressed, our code is not.
supp="$PWD/tests/sanitizers"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$supp/tsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
