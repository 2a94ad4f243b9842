#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is needed, builds, and runs the program's main job: a complete verification of
# the simulated ZR-100 meter (link check, zero-time stage, time stage) in virtual time, printing
# what the window would show. Extra arguments go to zrpov (e.g. --stages=zero).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zrpov
exec build/default/src/shell/app/zrpov --headless --simulate --fast "$@"
