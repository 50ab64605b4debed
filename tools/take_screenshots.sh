#!/usr/bin/env bash
# Takes the documentation screenshots of the desktop program under Xvfb:
# docs/screenshots/main-window-row<N>-<LANG>.png (a printer of each port
# type), printer-dialog-<LANG>.png and parameters-{label,t25,receipt}-<LANG>.png
# (parameter windows read from emulated printers), in English and Simplified
# Chinese.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vexa-screenshots vexa_data -j "$(nproc)"
mkdir -p docs/screenshots
for lang in -EN -CN; do
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/bin/vexa-screenshots build/bin/files docs/screenshots "$lang"
done
ls docs/screenshots
