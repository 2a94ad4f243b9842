#!/usr/bin/env bash
# Builds the Debian package: a Release build under /usr that opens the installed help file, its
# packaging tests (a staged install and the staged program), then CPack. Leaves
# build/package/zrpov_<version>-1_<arch>.deb; install it with
#   sudo apt-get install ./build/package/zrpov_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build/package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZRPOV_WERROR=ON -DZRPOV_PACKAGE=ON \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
# Only what the package holds and its tests: the rest of the test suite is not built here.
cmake --build "$dir" --target zrpov zrpov_man packaging_tests
ctest --test-dir "$dir" -L packaging --output-on-failure
rm -f "$dir"/zrpov_*.deb
(cd "$dir" && cpack -G DEB)
ls "$dir"/zrpov_*.deb
