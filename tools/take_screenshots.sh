#!/usr/bin/env bash
# Takes the documentation screenshots of the desktop program under Xvfb, with
# two emulated printers (vexa-sim) at the top of the printer list:
#   docs/screenshots/main-window-<LANG>.png          English, Simplified Chinese,
#                                                    Japanese and Russian
#   docs/screenshots/main-window-row<N>-<LANG>.png   each printer selected (EN, CN)
#   docs/screenshots/printer-dialog-<LANG>.png       the printer dialog (EN, CN)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vexa-screenshots vexa-sim vexa_data -j "$(nproc)"
mkdir -p docs/screenshots
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
start_sim() {  # profile -> prints the TCP port
  build/bin/vexa-sim --profile "$1" --listen 127.0.0.1:0 >"$work/$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    grep -q '^tcp: ' "$work/$1.out" 2>/dev/null && break
    sleep 0.1
  done
  sed -n 's/^tcp: .*:\([0-9]*\)$/\1/p' "$work/$1.out"
}
tspl=$(start_sim tspl-label)
kv=$(start_sim kv-label)
printf '%s\r\n' \
  "ZR-B400|NET|NET,127.0.0.1:$tspl|Emulated TSPL" \
  "KD-200|NET|NET,127.0.0.1:$kv|Emulated KV" \
  "ZR-B400|USB|USB,VID_5E10&PID_0A01,A1B2C3|Packing line 1" \
  "LN-J63S|COM|/dev/ttyUSB0,BAUDRATE_115200|Service bench" \
  "P47|LPT|/dev/usb/lp0|" >"$work/PrinterList.txt"
shoot() {
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/bin/vexa-screenshots build/bin/files docs/screenshots "$@" --printers "$work/PrinterList.txt"
}
rm -f docs/screenshots/*.png
for lang in -EN -CN; do shoot "$lang"; done
for lang in -JP -RU; do shoot "$lang" --main-only; done
ls docs/screenshots
