#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, testing, packaging and running zrpov need, and
# the Russian locale. Quiet: one line saying what it installs (nothing when all is there); apt's
# and dpkg's output goes to a log (build/install-deps.log, or $ZRPOV_INSTALL_DEPS_LOG), which is
# shown when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
  cmake ninja-build g++ pkg-config
  # The compiler cache: the package build takes the test build's objects, and builds of several
  # working trees share theirs.
  ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # The records: Qt SQL's headers come with qt6-base-dev; its SQLite and PostgreSQL drivers, and
  # the PostgreSQL server whose initdb and pg_ctl the records tests run a throwaway cluster with.
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  # Qt's Russian catalogue: its file dialogs and standard buttons in Russian.
  qt6-translations-l10n
  xvfb xauth fonts-dejavu-core locales
  # The package and its tests: dpkg-shlibdeps and file for the .deb's dependencies, the desktop
  # entry's validator, man for the manual page, lintian for the package itself.
  dpkg-dev file desktop-file-utils man-db lintian
  # The window under Xvfb: the first-paint benchmark (X damage) and scripts/screenshots.sh.
  libx11-dev libxdamage-dev openbox xdotool imagemagick
  # The protocol's QR code (libqrencode); the records' chain of SHA-256 hashes (OpenSSL).
  libqrencode-dev libssl-dev
  # The documents' tests: the protocol read back (pdftotext, pdfinfo, pdffonts, pdftoppm for
  # docs/), the registry XML checked against its XSD (xmllint), the QR code read back (zbarimg).
  poppler-utils libxml2-utils zbar-tools
  # The records' hash chain tested against changes made with the sqlite3 tool; the seeded
  # simulation's faulty disk under the records' SQLite file (SQLite's own headers).
  sqlite3 libsqlite3-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The Russian locale: the technician's decimal comma and day.month.year dates.
need_locale=0
# Read whole before matching: grep -q leaving early would break the pipe under pipefail.
locales=$(locale -a 2>/dev/null || true)
grep -qi '^ru_RU\.utf-\?8$' <<<"$locales" || need_locale=1
((${#missing[@]} + need_locale)) || exit 0

log=${ZRPOV_INSTALL_DEPS_LOG:-build/install-deps.log}
mkdir -p "$(dirname "$log")"
: >"$log"
what=${missing[*]}
((need_locale)) && what+="${what:+ and }the ru_RU.UTF-8 locale"
echo "install-deps: installing $what (log: $log)"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
step() {
  echo "+ $*" >>"$log"
  if ! "$@" >>"$log" 2>&1 </dev/null; then
    echo "install-deps: failed: $*" >&2
    cat "$log" >&2
    exit 1
  fi
}
if ((${#missing[@]})); then
  step $sudo apt-get update
  step $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    -o Dpkg::Use-Pty=0 "${missing[@]}"
fi
((need_locale)) && step $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
exit 0
