#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package: a Release build under /usr that opens the installed help file, its
# packaging tests (a staged install and the staged program), then CPack, then lintian (an error
# fails the build; warnings are shown). Leaves build/package/zrpov_<version>-1_<arch>.deb;
# install it with
#   sudo apt-get install ./build/package/zrpov_*.deb
# The package's Maintainer field: -DZRPOV_MAINTAINER="Name <address>" (packaging/README.md), e.g.
#   ZRPOV_MAINTAINER="Ivan Petrov <ivan@example.org>" scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build/package
maintainer=()
[ -z "${ZRPOV_MAINTAINER:-}" ] || maintainer=(-DZRPOV_MAINTAINER="$ZRPOV_MAINTAINER")
# The same compiler settings as the default preset's build, so that the compiler cache gives
# this build what that one compiled alike (only the help file's path differs).
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZRPOV_WERROR=ON -DCMAKE_UNITY_BUILD=ON \
  -DZRPOV_PACKAGE=ON \
  -DCMAKE_INSTALL_PREFIX=/usr "${maintainer[@]}" >/dev/null
# Only what the package holds and its tests: the rest of the test suite is not built here.
cmake --build "$dir" --target zrpov zrpov_man zrpov_changelog packaging_tests
ctest --test-dir "$dir" -L packaging --output-on-failure
rm -f "$dir"/zrpov_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/zrpov_*.deb)
lintian --fail-on error "$deb"
echo "$deb"
