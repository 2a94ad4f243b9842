#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds, and runs every test: the default build (its tests in virtual
# time, then those with real deadlines one at a time: the "realtime" test preset), then the same
# tests under AddressSanitizer+UBSan and under ThreadSanitizer (the Qt window stays out of that
# one).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
status=0
for preset in default asan tsan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" || status=1
  if [ "$preset" = default ]; then
    # Real deadlines on a shared machine: a test that failed gets one more run, so that a stall
    # from outside does not fail the build while a real fault, which fails twice, still does.
    ctest --preset realtime || ctest --preset realtime --rerun-failed || status=1
  fi
done
exit $status
