#!/usr/bin/env bash
# Builds the project and starts the desktop program. Arguments are passed on.
#
#   bash scripts/run.sh            the desktop program with the data set beside it
#   bash scripts/run.sh --demo     the same, with emulated printers to try it on
#   --no-build (before the others) starts what is built already, without
#                                  installing or building anything
#
# Without a display (no $DISPLAY / $WAYLAND_DISPLAY) the program is started
# under Xvfb when it is installed, else on Qt's offscreen platform.
# VEXA_BUILD_DIR names the build folder (default: build); VEXA_DEMO_DIR the
# demo's folder (default: <build folder>/demo).
set -euo pipefail
cd "$(dirname "$0")/.."

build=0
demo=0
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) demo=1; shift ;;
    --no-build) build=1; shift ;;
    *) break ;;
  esac
done
build_dir=${VEXA_BUILD_DIR:-build}

if [ "$build" = 0 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target vexa-utility vexa-cli vexa-sim
fi

run_gui() {  # replaces the calling (sub)shell with the program
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if command -v xvfb-run >/dev/null; then
      exec xvfb-run -a "$build_dir/bin/vexa-utility" "$@"
    fi
    export QT_QPA_PLATFORM=offscreen
  fi
  exec "$build_dir/bin/vexa-utility" "$@"
}

if [ "$demo" = 0 ]; then
  run_gui "$@"
fi

# Demo: two emulated printers on loopback and a data folder of its own whose
# printer list points at them. The emulators stop when the program ends, when
# this script is interrupted, and (by their parent-death signal) also when it
# is killed.
demo_dir=${VEXA_DEMO_DIR:-$build_dir/demo}
rm -rf "$demo_dir"
mkdir -p "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)
cp -r "$build_dir/bin/files" "$demo_dir/files"
pids=()
gui=
stop_gui() {  # the program ends as on Quit; under Xvfb its display after it
  local program=$gui c
  for c in $(cat /proc/"$gui"/task/*/children 2>/dev/null); do
    [ "$(cat /proc/"$c"/comm 2>/dev/null)" = vexa-utility ] && program=$c
  done
  kill -TERM "$program" 2>/dev/null || true
  if [ "$program" != "$gui" ]; then
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    kill -TERM -- "-$gui" 2>/dev/null || true
  fi
  wait "$gui" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$gui" ]; then
    stop_gui
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
sim_port=
start_sim() {  # profile -> sim_port: its TCP port; its process id kept in pids
  local out="$demo_dir/$1.out"
  "$build_dir/bin/vexa-sim" --profile "$1" --listen 127.0.0.1:0 --spool "$demo_dir/spool-$1" \
    --log "$demo_dir/$1.log" --exit-with-parent >"$out" 2>&1 &
  pids+=($!)
  sim_port=
  for _ in $(seq 50); do
    sim_port=$(sed -n 's/^tcp: .*:\([0-9]*\)$/\1/p' "$out" 2>/dev/null)
    [ -n "$sim_port" ] && return
    sleep 0.1
  done
  echo "vexa-sim ($1) did not start:" >&2
  cat "$out" >&2
  exit 1
}
start_sim tspl-label
tspl_port=$sim_port
start_sim kv-label
kv_port=$sim_port
printf 'ZR-B400|NET|NET,127.0.0.1:%s|Emulated TSPL label printer\r\nKD-200|NET|NET,127.0.0.1:%s|Emulated key/value label printer\r\n' \
  "$tspl_port" "$kv_port" >"$demo_dir/files/PrinterList.txt"
echo "Emulated printers on 127.0.0.1:$tspl_port (TSPL) and 127.0.0.1:$kv_port (key/value);"
echo "their requests are logged in $demo_dir/*.log."
# The program in a process group of its own, so that the clean-up reaches it
# (and Xvfb); this script waits for it and ends with its exit status.
export VEXA_FILES_DIR="$demo_dir/files"
set -m
run_gui "$@" &
gui=$!
set +m
status=0
wait "$gui" || status=$?
gui=
exit "$status"
