#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Orbilux and starts it from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(./scripts/setup.sh | tail -n 1)
cd "$build/program"
exec ./orbilux
