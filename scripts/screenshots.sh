#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates the screenshots of the real window under Xvfb, with the simulated meter behind every
# port (so no serial device is opened, also not when the window closes):
#   docs/window.png  the window after a verification run of the link check and the zero-time
#                    stage (about two and a half minutes in real time) on a meter whose
#                    zero-time error exceeds the tolerance, and its correction written with
#                    "Коррекция"; beside it the "Порт" menu
#   docs/help.png    the help window at context 1, opened with F1
#   docs/bench.png   the bench window "Стенд" with four panels in the middle of their runs
#   docs/journal.png "Журнал поверок" with a few verifications; beside it the newest one opened
#   docs/bench-8-at-1366x768.png      the whole screen of a 1366x768 laptop with the bench's
#                                     eight panels
#   docs/journal-scale-2.png          the whole 1920x1080 screen at scale factor 2 with the journal
#   docs/protocol-save-dialog.png     the same screen with the protocol's save dialog (Ctrl+P in
#                                     the journal), in Russian
# A window manager (openbox) draws the captions. Everything started here is ended by its pid.
# ZRPOV_PROGRAM names a zrpov already built; otherwise a build of its own is made.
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
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A screen of WIDTHxHEIGHT with a window manager on it becomes $DISPLAY. Xvfb picks a free
# display and writes its number once it accepts connections; openbox runs its start-up command
# once it manages the screen.
screen() {
  local size=$1
  rm -f "$work/display" "$work/wm"
  mkfifo "$work/display" "$work/wm"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb-$size.log" &
  pids+=($!)
  read -r display <"$work/display" || true
  [ -n "$display" ] || { cat "$work/xvfb-$size.log" >&2; exit 1; }
  export DISPLAY=:$display QT_QPA_PLATFORM=xcb
  openbox --startup "sh -c 'echo ready >$work/wm'" >"$work/openbox-$size.log" 2>&1 &
  pids+=($!)
  read -r _ <"$work/wm"
}
screen 1024x768

# The records and the settings live in a home folder in the scratch folder, never in the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
unset XDG_DATA_HOME
mkdir -p "$XDG_CONFIG_HOME/zrpov"
cat >"$XDG_CONFIG_HOME/zrpov/zrpov.conf" <<'SETTINGS'
[laboratory]
organisation=ООО «Метрологическая служба»
verifier=Петрова А. С.
methodology=МП 208-015-2024 «Расходомеры ZR-100. Методика поверки»
means=Часы ПК, Термогигрометр ИВА-6Н зав. № 1234

[run]
kind=периодическая
temperature=21.5
pressure=100.8
humidity=48
SETTINGS
# A meter profile: the default meter's data with the serial number $1, and the lines that follow.
meter() {
  local serial=$1
  shift
  printf '%s\n' 'settings[0]=0x87' 'settings[2]=0x01' 'settings[3]=0x86' 'settings[4]=0xA0' \
    'settings[17]=8' 'settings[29]=23' 'settings[30]=5' 'settings[31]=17' 'settings[35]=10' \
    'counter[124]=0x87' 'counter[125]=0xD6' 'counter[126]=0x12' 'counter[164]=0x39' \
    'counter[165]=0x30'
  printf 'settings[%d]=%d\n' 24 $((serial >> 24 & 255)) 25 $((serial >> 16 & 255)) \
    26 $((serial >> 8 & 255)) 27 $((serial & 255))
  printf '%s\n' "$@"
}
# A few verifications in virtual time for the journal: passed, failed, no link, cancelled, one
# killed midway (interrupted from the next start on), and a correction written after the run.
record() {
  (cd "$work" && "$program" --headless --fast "$@") >/dev/null 2>>"$work/records.log" || true
}
meter 23051001 >"$work/a.profile"
meter 23051002 'counter_period=365' >"$work/b.profile"
meter 23051003 'fault=silent' >"$work/c.profile"
meter 23051004 'zero_offset=3' >"$work/d.profile"
record --simulate="$work/a.profile" --owner="МУП «Водоканал»"
record --simulate="$work/b.profile" --owner="МУП «Водоканал»"
record --simulate="$work/c.profile" --owner="АО «Теплосеть»"
record --simulate="$work/a.profile" --owner="МУП «Водоканал»" --cancel-after=30
# The killed run: in real time, ended with SIGKILL once its record is written.
mkfifo "$work/killed"
(cd "$work" && exec "$program" --headless --simulate="$work/a.profile") >/dev/null \
  2>"$work/killed" &
killed=$!
pids+=("$killed")
grep -m1 -q '^record: .* started$' <"$work/killed"
kill -KILL "$killed"
wait "$killed" || true
record --simulate="$work/d.profile" --owner="ООО «Жилсервис»" --kind=первичная --stages=zero \
  --write-correction

# The default simulated meter (serial number, DN 50 with a display and a pulse output, date,
# volume, hours, pulse weight), but with a zero-time error of 1,17 ns.
cat >"$work/meter.profile" <<'PROFILE'
settings[0]=0x87
settings[1]=0x00
settings[2]=0x01
settings[3]=0x86
settings[4]=0xA0
settings[17]=8
settings[24]=0x00
settings[25]=0xBC
settings[26]=0x61
settings[27]=0x4E
settings[29]=23
settings[30]=5
settings[31]=17
settings[35]=10
counter[124]=0x87
counter[125]=0xD6
counter[126]=0x12
counter[164]=0x39
counter[165]=0x30
zero_offset=3
PROFILE
# The port choice goes to COMData in the working directory: a fresh one means COM1. The wire
# trace tells when the run has released the meter.
: >"$work/wire.txt"
# The technician's locale: decimal commas and day.month.year dates.
(cd "$work" && LC_ALL=ru_RU.UTF-8 exec timeout 600 "$program" --simulate="$work/meter.profile" \
  --trace="$work/wire.txt") >"$work/zrpov.log" 2>&1 &
zrpov=$!
pids+=("$zrpov")

# Grabs with `import ARGS` into OUT (the format by its extension) once two successive grabs
# agree, so the program has finished painting.
grab_settled() {
  local out=$1
  shift
  import "$@" ppm:"$work/a.ppm"
  for _ in $(seq 40); do
    import "$@" ppm:"$work/b.ppm"
    if cmp -s "$work/a.ppm" "$work/b.ppm"; then
      convert "$work/b.ppm" -strip "$out"
      return 0
    fi
    mv "$work/b.ppm" "$work/a.ppm"
  done
  echo "screenshots: the screen did not settle (import $*)" >&2
  return 1
}

# The first visible window that matches, once there is one (at most 30 s).
find_window() {
  local w
  w=$(timeout 30 xdotool search --sync --onlyvisible "$@" | head -1)
  [ -n "$w" ] || { echo "screenshots: no window $*" >&2; return 1; }
  echo "$w"
}

main=$(find_window --name '^ZR-100 поверка$')
xdotool mousemove 0 0 windowactivate --sync "$main"
# Clicks at a point of the client area, which lies below the menu bar: the window's height less
# the designed client height (465) is the menu bar's.
eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/MAIN_/')"
click() {
  xdotool mousemove --window "$main" "$1" "$((MAIN_HEIGHT - 465 + $2))" click 1
}
click 54 85   # "Определение погрешности измерения времени" (group at 26,13, box at 20,65) off
click 430 362 # "Поверка" (400,352)
# The pointer off the window, so that nothing shows hovered.
xdotool mousemove 0 0
# Waits until the port has closed N times since the program started.
closed() {
  # (Into a file: grep stops at the first match when it writes to /dev/null.)
  grep -m "$1" 'close COM1' <(exec timeout 300 tail -n +1 -f "$work/wire.txt") >"$work/closes"
  pids+=($!)
}
# The run has ended when the port has closed for the fourth time: after the readout, after the
# link check's release, at the end of the zero-time stage and after its release.
closed 4
# "Коррекция" (group at 400,13, button at 52,35) writes the correction: the port opens and
# closes twice more, and a sixth line brings up the operations list's scroll bar.
click 485 58
xdotool mousemove 0 0
closed 6
grab_settled "$work/window.png" -frame -window "$main"

# The "Порт" menu: its title lies at the left end of the menu bar, at the top of the client area.
# (xdotool's getwindowgeometry misplaces a window inside a frame; the pointer shows where it is.)
xdotool mousemove --window "$main" 0 0
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove --window "$main" 20 9 click 1
# The open menu is the program's one window straight on the root, outside any frame.
menu=$(find_window --maxdepth 1 --class zrpov)
eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/MENU_/')"
grab_settled "$work/screen.png" -window root
# The top left of the client area with the open menu, a little wider and taller than the menu.
convert "$work/screen.png" \
  -crop "$((MENU_X + MENU_WIDTH + 24 - X))x$((MENU_Y + MENU_HEIGHT + 24 - Y))+$X+$Y" +repage \
  -bordercolor '#808080' -border 1 "$work/menu.png"
convert "$work/window.png" \( -size 16x1 xc:white \) "$work/menu.png" \
  -background white -gravity north +append -strip "$docs/window.png"
xdotool key Escape

# Help: F1 in the window opens the help window at context 1; Escape closes it.
xdotool windowactivate --sync "$main" key F1
help=$(find_window --name 'справка$')
grab_settled "$docs/help.png" -frame -window "$help"
xdotool windowactivate --sync "$help" key Escape

# The journal: "Журнал" is the fourth title of the menu bar, its first item "Журнал поверок". The
# newest record is selected; Enter opens it in a window of its own, grabbed beside the journal.
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" 165 9 click 1
find_window --maxdepth 1 --class zrpov >/dev/null
xdotool key Down Return
journal=$(find_window --name '^Журнал поверок$')
xdotool mousemove 0 0 windowactivate --sync "$journal"
grab_settled "$work/journal.png" -frame -window "$journal"
xdotool key Return
record=$(find_window --name '^Запись [0-9]+$')
xdotool windowsize --sync "$record" 640 520
grab_settled "$work/record.png" -frame -window "$record"
convert "$work/journal.png" \( -size 16x1 xc:white \) "$work/record.png" \
  -background white -gravity north +append -strip "$docs/journal.png"
xdotool key Escape
xdotool windowactivate --sync "$journal" key alt+F4

# Closing the window releases the (simulated) meter on COM1, then the program ends.
xdotool windowactivate --sync "$main" key alt+F4
wait "$zrpov"

# The bench: four simulated meters in real time, a slow one on COM2 and a silent one on COM3,
# with settings of their own (four panels on COM1 to COM4). Its wire trace tells how far the runs
# are.
printf 'settings[0]=0x87\nzero_offset=3\ncounter_period=364\n' >"$work/slow.profile"
printf 'settings[0]=0x87\nfault=silent\n' >"$work/silent.profile"
: >"$work/bench-wire.txt"
(cd "$work" && XDG_CONFIG_HOME="$work/config" exec timeout 300 "$program" --bench \
  --simulate=2:slow.profile,3:silent.profile --trace=bench-wire.txt) >"$work/bench.log" 2>&1 &
bench=$!
pids+=("$bench")
benchwin=$(find_window --name '^Стенд$')
# "Поверка всех" has the focus when the window opens.
xdotool mousemove 0 0 windowactivate --sync "$benchwin" key space
# Mid-run: COM1's zero-time stage (its third open) has streamed 30 frames of 7 bytes.
exec 4< <(exec timeout 300 tail -n +1 -f "$work/bench-wire.txt")
pids+=($!)
opens=0 bytes=0
while read -r line <&4; do
  case $line in
    *"] COM1 open COM1") opens=$((opens + 1)) ;;
    *"] COM1 rx "*) [ "$opens" -lt 3 ] || bytes=$((bytes + 1)) ;;
  esac
  [ "$bytes" -lt $((3 + 30 * 7)) ] || break
done
exec 4<&-
grab_settled "$docs/bench.png" -frame -window "$benchwin"

# A signal closes it without the question the close box asks mid-run: the four meters are
# released, then the program ends.
kill -TERM "$bench"
wait "$bench" || true

# Fails unless the window lies wholly within the screen of WIDTHxHEIGHT.
on_screen() {
  local w=$1 size=$2 X Y WIDTH HEIGHT
  xdotool mousemove --window "$w" 0 0
  eval "$(xdotool getmouselocation --shell)"
  eval "$(xdotool getwindowgeometry --shell "$w" | grep -E '^(WIDTH|HEIGHT)=')"
  if ((X < 0 || Y < 0 || X + WIDTH > ${size%x*} || Y + HEIGHT > ${size#*x})); then
    echo "screenshots: window $w ($WIDTH x $HEIGHT at $X,$Y) is not wholly on $size" >&2
    return 1
  fi
}

# A laptop's screen: the bench with eight panels (idle, simulated meters), as many columns as
# fit and the rest scrolled.
screen 1366x768
mkdir -p "$work/config8/zrpov"
printf '[bench]\npanels=8\n' >"$work/config8/zrpov/zrpov.conf"
(cd "$work" && XDG_CONFIG_HOME="$work/config8" exec timeout 120 "$program" --bench \
  --simulate) >"$work/bench8.log" 2>&1 &
bench=$!
pids+=("$bench")
benchwin=$(find_window --name '^Стенд$')
xdotool mousemove 0 0 windowactivate --sync "$benchwin"
on_screen "$benchwin" 1366x768
xdotool mousemove 0 0
grab_settled "$docs/bench-8-at-1366x768.png" -window root
xdotool windowactivate --sync "$benchwin" key alt+F4
wait "$bench"

# A full HD screen at scale factor 2: the journal of the verifications above, and the protocol's
# save dialog (Qt's own, in Russian).
screen 1920x1080
(cd "$work" && QT_SCALE_FACTOR=2 LC_ALL=ru_RU.UTF-8 exec timeout 120 "$program" \
  --simulate="$work/meter.profile") >"$work/zrpov2.log" 2>&1 &
zrpov=$!
pids+=("$zrpov")
main=$(find_window --name '^ZR-100 поверка$')
xdotool mousemove 0 0 windowactivate --sync "$main"
# "Журнал" at twice the size: its title at (330,18) of the window, its first item.
xdotool mousemove --window "$main" 330 18 click 1
find_window --maxdepth 1 --class zrpov >/dev/null
xdotool key Down Return
journal=$(find_window --name '^Журнал поверок$')
xdotool mousemove 0 0 windowactivate --sync "$journal"
on_screen "$journal" 1920x1080
xdotool mousemove 0 0
grab_settled "$docs/journal-scale-2.png" -window root
xdotool windowactivate --sync "$journal" key ctrl+p
dialog=$(find_window --name '^Сохранить протокол$')
on_screen "$dialog" 1920x1080
xdotool mousemove 0 0
grab_settled "$docs/protocol-save-dialog.png" -window root
xdotool windowactivate --sync "$dialog" key Escape
xdotool windowactivate --sync "$journal" key alt+F4
xdotool windowactivate --sync "$main" key alt+F4
wait "$zrpov"
echo "screenshots: docs/window.png docs/help.png docs/journal.png docs/bench.png" \
  "docs/bench-8-at-1366x768.png docs/journal-scale-2.png docs/protocol-save-dialog.png"
