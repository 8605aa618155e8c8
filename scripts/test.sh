#!/usr/bin/env bash
# Builds Orbilux with its tests and runs every test, unit and end-to-end. The end-to-end tests
# start their own X server (Xvfb), tray host and PulseAudio server.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(ORBILUX_TESTS=1 ./scripts/setup.sh | tail -n 1)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
