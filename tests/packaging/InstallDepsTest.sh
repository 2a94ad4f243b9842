#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for dpkg-query, apt-get, locale and localedef:
#   InstallDepsTest.sh SOURCE_DIR CASE
# CASE: all-present (no output at all), installs (one line on standard output, apt's chatter in
# the log only), apt-fails (a non-zero status and the log, apt's error included, on standard
# error).
set -euo pipefail
source_dir=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# The stand-ins' bodies (in single quotes) expand when they run, not here.
stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
# $3 of dpkg-query -W -f=... NAME is the package.
# shellcheck disable=SC2016
stub dpkg-query 'for m in $STUB_MISSING; do [ "$m" = "$3" ] && exit 1; done; echo -n "install ok installed"'
# shellcheck disable=SC2016
stub locale '[ "$STUB_LOCALE" = 1 ] && echo ru_RU.utf8; echo C.utf8'
stub localedef 'echo "localedef: generating $*"; echo "compiling" >&2'
stub id 'echo 0'
# shellcheck disable=SC2016
stub apt-get '
if [ "$1" = update ]; then echo "Hit:1 http://deb.debian.org/debian bookworm InRelease"; exit 0; fi
echo "Reading package lists..."
echo "debconf: delaying package configuration" >&2
if [ "$STUB_APT_FAIL" = 1 ]; then echo "E: Unable to locate package ${!#}" >&2; exit 100; fi
for p in "$@"; do echo "Selecting previously unselected package $p."; echo "Setting up $p ..."; done'

export PATH="$work/bin:$PATH" ZRPOV_INSTALL_DEPS_LOG="$work/log/install-deps.log"
export STUB_MISSING="" STUB_LOCALE=1 STUB_APT_FAIL=0
case $case_name in
  all-present) ;;
  installs) STUB_MISSING="man-db xdotool" STUB_LOCALE=0 ;;
  apt-fails) STUB_MISSING="xdotool" STUB_APT_FAIL=1 ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac

status=0
"$source_dir/scripts/install-deps.sh" >"$work/out" 2>"$work/err" || status=$?
fail() {
  echo "FAIL ($case_name): $*"
  echo "--- status $status; stdout:"; cat "$work/out"
  echo "--- stderr:"; cat "$work/err"
  exit 1
}
lines() { wc -l <"$1"; }

case $case_name in
  all-present)
    [ $status -eq 0 ] || fail "status"
    if [ -s "$work/out" ] || [ -s "$work/err" ]; then fail "printed something"; fi
    ;;
  installs)
    [ $status -eq 0 ] || fail "status"
    [ "$(lines "$work/out")" -eq 1 ] || fail "not one line"
    grep -q "man-db xdotool and the ru_RU.UTF-8 locale" "$work/out" || fail "does not say what"
    [ ! -s "$work/err" ] || fail "wrote to standard error"
    grep -q "Setting up xdotool" "$ZRPOV_INSTALL_DEPS_LOG" || fail "apt's output is not in the log"
    grep -q "localedef: generating" "$ZRPOV_INSTALL_DEPS_LOG" || fail "localedef is not in the log"
    ;;
  apt-fails)
    [ $status -ne 0 ] || fail "status 0"
    [ "$(lines "$work/out")" -eq 1 ] || fail "not one line"
    grep -q "E: Unable to locate package xdotool" "$work/err" || fail "the log is not shown"
    ;;
esac
echo "ok ($case_name)"
