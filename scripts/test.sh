#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds, and runs every test: the default build (the Release build the
# package is made of, warnings as errors; its tests in virtual time, then those with real
# deadlines one at a time: the "realtime" test preset; and 2,000 seeds of the simulation), the
# package itself, then the same tests under AddressSanitizer+UBSan and under ThreadSanitizer (the
# Qt window stays out of that one).
# Each phase ends with a line "phase: NAME SECONDS s".
set -euo pipefail
cd "$(dirname "$0")/.."

# The compiler cache keys objects by paths relative to the checkout, so that the package build
# takes what the default build compiled alike.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

phase() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "phase: $name $((SECONDS - start)) s"
  return $rc
}
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}
# Real deadlines on a shared machine: a test that failed gets one more run, so that a stall from
# outside does not fail the build while a real fault, which fails twice, still does.
realtime() {
  ctest --preset realtime || ctest --preset realtime --rerun-failed
}

phase install scripts/install-deps.sh
status=0
phase "default build" build default
phase "default tests" ctest --preset default || status=1
phase "simulation" build/default/tests/sim/zrpov-sim --seeds=2000 || status=1
phase "default realtime tests" realtime || status=1
phase package scripts/package.sh || status=1
for preset in asan tsan; do
  phase "$preset build" build "$preset"
  phase "$preset tests" ctest --preset "$preset" || status=1
done
exit $status
