#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates docs/protocol.png, page 1 of a verification protocol as the program makes it (80 dpi,
# pdftoppm): a headless run in virtual time on the simulated meter with a zero-time error of
# 1,17 ns (zero offset 3), its correction written and the error measured again, recorded in a
# scratch SQLite file; the record approved by a second person ("zrpov records approve"); then
# "zrpov records protocol". The settings and the records live in a scratch folder, never in the
# user's. ZRPOV_PROGRAM names a zrpov already built; otherwise a build of its own is made.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
program=${ZRPOV_PROGRAM:-}
if [ -z "$program" ]; then
  build=build/screenshots
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target zrpov
  program=$PWD/$build/src/shell/app/zrpov
fi
program=$(realpath "$program")
docs=$PWD/docs

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -z "${ZRPOV_KEEP_PDF:-}" ] || trap 'cp "$work/protocol.pdf" "$ZRPOV_KEEP_PDF"; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
unset XDG_DATA_HOME
# A laboratory in Moscow: Russian numbers and dates, the local time at UTC+03:00.
export LC_ALL=ru_RU.UTF-8 TZ=Europe/Moscow
mkdir -p "$XDG_CONFIG_HOME/zrpov"
cat >"$XDG_CONFIG_HOME/zrpov/zrpov.conf" <<'SETTINGS'
[laboratory]
organisation=ООО «Метрологическая служба»
verifier=Петрова Анна Сергеевна
methodology=МП 208-015-2024 «Расходомеры ZR-100. Методика поверки»
means=Термогигрометр ИВА-6Н зав. № 1234
SETTINGS
# A meter in service with a zero-time error of 1,17 ns: the recorded scenarios' own profile.
cp tests/system/golden/profiles/zero_high.profile "$work/meter.profile"
records=--records=$work/records.sqlite

# The run's record is the last version it wrote: "record: ID" on standard error once it ends.
(cd "$work" && "$program" --headless --fast --simulate="$work/meter.profile" \
  --write-correction --recheck --owner="МУП «Водоканал»" --kind=периодическая \
  --temperature=21.5 --pressure=100.8 --humidity=48 "$records") >/dev/null 2>"$work/run.log"
id=$(grep -E '^record: [0-9]+$' "$work/run.log" | tail -n 1 | cut -d' ' -f2)
[ -n "$id" ] || { cat "$work/run.log" >&2; exit 1; }

if ! "$program" records approve "$id" --by="Смирнов Олег Викторович" "$records" \
  >/dev/null 2>"$work/approve.log"; then
  echo "protocol-picture: the record is not approved (zrpov records approve failed):" >&2
  cat "$work/approve.log" >&2
fi
# An approval may be a version of its own: the protocol is made of the newest, the only one the
# list shows (one record in the file).
id=$("$program" records list "$records" | tail -n 1 | cut -f1)

"$program" records protocol "$id" --out="$work/protocol.pdf" "$records"
pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$work/protocol.pdf" "$work/protocol"
cp "$work/protocol.png" "$docs/protocol.png"
echo "protocol-picture: docs/protocol.png from record $id"
