#!/usr/bin/env bash
# Takes the documentation screenshots of every window of the desktop program
# under Xvfb, against the demo's emulated printers (as scripts/run.sh --demo
# starts them), in English and Simplified Chinese: docs/screenshots/
#   main-window-functions-zr-b400, main-window-functions-kd-200,
#   main-window-system, printer-dialog-{usb,com,lpt,net},
#   printer-information-{zr-b400,kd-200}, printer-status,
#   message-box-{connected,refused,question,no-file},
#   parameters-{label,t25,receipt,kt,kd,p36,u52p}, font-download, stored-pictures,
#   stored-pictures-position, font-libraries   (each -EN.png and -CN.png),
#   firmware-method, firmware-ota, firmware-package (-EN, -CN, -JP, -RU),
# main-window-{EN,CN,JP,RU}.png for the README, and the windows of the test
# texts and the diagnostic tools in all four: test-text-label,
# test-text-general, scan-test, command-test, rfid-settings.
# A text that a window does not show whole is printed and fails the run:
# look at the pictures before a release as well.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vexa-screenshots vexa-sim vexa_data -j "$(nproc)"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sim_port=
start_sim() {  # profile -> sim_port
  build/bin/vexa-sim --profile "$1" --listen 127.0.0.1:0 --exit-with-parent >"$work/$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    sim_port=$(sed -n 's/^tcp: .*:\([0-9]*\)$/\1/p' "$work/$1.out")
    [ -n "$sim_port" ] && return
    sleep 0.1
  done
  echo "vexa-sim ($1) did not start" >&2
  exit 1
}
start_sim tspl-label
tspl_port=$sim_port
start_sim kv-label
kv_port=$sim_port

mkdir -p docs/screenshots
rm -f docs/screenshots/*.png
status=0
for lang in -EN -CN -JP -RU; do
  only_main=
  case "$lang" in -JP | -RU) only_main=1 ;; esac  # the README shows their main window only
  VEXA_SCREENSHOTS_MAIN_ONLY=$only_main QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/bin/vexa-screenshots build/bin/files docs/screenshots "$tspl_port" "$kv_port" "$lang" ||
    status=1
done
ls docs/screenshots
exit "$status"
