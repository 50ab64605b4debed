#!/usr/bin/env bash
# Builds the project and starts the desktop program. Arguments are passed on.
#
#   bash scripts/run.sh            the desktop program with the data set beside it
#   bash scripts/run.sh --demo     the same, with emulated printers to try it on
#
# Without a display (no $DISPLAY / $WAYLAND_DISPLAY) the program is started
# under Xvfb when it is installed, else on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target vexa-utility vexa-cli vexa-sim

run_gui() {
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if command -v xvfb-run >/dev/null; then
      xvfb-run -a build/bin/vexa-utility "$@"
      return
    fi
    export QT_QPA_PLATFORM=offscreen
  fi
  build/bin/vexa-utility "$@"
}

if [ "$demo" = 0 ]; then
  run_gui "$@"
  exit
fi

# Demo: two emulated printers on loopback and a data folder of its own whose
# printer list points at them. The emulators stop when the program ends.
demo_dir=build/demo
rm -rf "$demo_dir"
mkdir -p "$demo_dir"
cp -r build/bin/files "$demo_dir/files"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM
start_sim() {  # profile -> prints the TCP port
  local out="$demo_dir/$1.out"
  build/bin/vexa-sim --profile "$1" --listen 127.0.0.1:0 --spool "$demo_dir/spool-$1" \
    --log "$demo_dir/$1.log" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    grep -q '^tcp: ' "$out" 2>/dev/null && break
    sleep 0.1
  done
  sed -n 's/^tcp: .*:\([0-9]*\)$/\1/p' "$out"
}
tspl_port=$(start_sim tspl-label)
kv_port=$(start_sim kv-label)
printf 'ZR-B400|NET|NET,127.0.0.1:%s|Emulated TSPL label printer\r\nKD-200|NET|NET,127.0.0.1:%s|Emulated key/value label printer\r\n' \
  "$tspl_port" "$kv_port" >"$demo_dir/files/PrinterList.txt"
echo "Emulated printers on 127.0.0.1:$tspl_port (TSPL) and 127.0.0.1:$kv_port (key/value);"
echo "their requests are logged in $demo_dir/*.log."
VEXA_FILES_DIR="$PWD/$demo_dir/files" run_gui "$@"
