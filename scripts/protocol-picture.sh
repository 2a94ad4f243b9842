#!/usr/bin/env bash
# Regenerates the pictures of a sample verification protocol from its PDF (pdftoppm):
#   docs/protocol-1.png  the protocol's first page: the meter, the checks, the conclusion
#   docs/protocol-2.png  its page of charts
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/screenshots
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target documents_sample_protocol
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tests/documents/documents_sample_protocol" "$work/protocol.pdf"
pdftoppm -r 80 -png "$work/protocol.pdf" "$work/page"
cp "$work/page-1.png" docs/protocol-1.png
cp "$work/page-2.png" docs/protocol-2.png
