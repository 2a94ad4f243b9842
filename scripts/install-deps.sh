#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running zrpov need.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # The records: Qt SQL's headers come with qt6-base-dev; its SQLite and PostgreSQL drivers, and
  # the PostgreSQL server whose initdb and pg_ctl the records tests run a throwaway cluster with.
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  xvfb xauth fonts-dejavu-core locales
  # The package and its tests: dpkg-shlibdeps and file for the .deb's dependencies, the desktop
  # entry's validator, man for the manual page.
  dpkg-dev file desktop-file-utils man-db
  # The window under Xvfb: the first-paint benchmark (X damage) and scripts/screenshots.sh.
  libx11-dev libxdamage-dev openbox xdotool imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ((${#missing[@]})); then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Russian locale: the technician's decimal comma and day.month.year dates.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
