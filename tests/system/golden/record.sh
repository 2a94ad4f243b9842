#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Records the expected transcript, wire trace and exit status of every scenario in
# scenarios.tsv from the given zrpov binary, replacing the files beside this script.
# Use it after an intended change has been reviewed; golden_tests compares against these files.
#
#   tests/system/golden/record.sh build/default/src/shell/zrpov
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 ZRPOV_BINARY" >&2
  exit 2
fi
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
golden="$(cd "$(dirname "$0")" && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

rm -f "$golden"/*.transcript "$golden"/*.trace "$golden"/*.status
count=0
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in '#'* | '') continue ;; esac
  # Split on tabs by hand: read with IFS=tab would merge the empty fields.
  name="${line%%$'\t'*}"; rest="${line#*$'\t'}"
  locale="${rest%%$'\t'*}"; rest="${rest#*$'\t'}"
  arguments="${rest%%$'\t'*}"; profile="${rest#*$'\t'}"

  simulate=--simulate
  [ -n "$profile" ] && simulate="--simulate=$golden/profiles/$profile"
  read -r -a extra <<<"$arguments"
  if [ -n "$(env -i LANG="$locale" LC_ALL="$locale" locale 2>&1 >/dev/null)" ]; then
    echo "$name: the locale $locale is not installed; the recording would not show it" >&2
    exit 1
  fi

  work="$scratch/$name"
  mkdir "$work"
  set +e
  # The run's record goes to the scratch folder (standard error), never to the user's.
  (cd "$work" && exec env -i LANG="$locale" LC_ALL="$locale" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" "$binary" --headless "$simulate" \
    --fast --trace=wire.trace ${extra[@]+"${extra[@]}"}) >"$golden/$name.transcript" 2>"$work.err"
  status=$?
  set -e
  # A usage error (2) reads its inputs before it would open the trace, so it writes none; every
  # other run writes one.
  expected_trace=yes
  [ "$status" -eq 2 ] && expected_trace=no
  present=no
  [ -f "$work/wire.trace" ] && present=yes
  if [ "$status" -gt 2 ] || [ "$present" != "$expected_trace" ]; then
    echo "$name: exit status $status, trace file present: $present" >&2
    cat "$work.err" >&2
    exit 1
  fi
  [ "$present" = yes ] && cp "$work/wire.trace" "$golden/$name.trace"
  echo "$status" >"$golden/$name.status"
  count=$((count + 1))
done <"$golden/scenarios.tsv"
echo "recorded $count scenarios"
