#!/usr/bin/env bash
# Installs the build into a temporary prefix (cmake --install) and runs the
# installed programs as a user would: vexa-cli against the installed vexa-sim
# over TCP. Checks the install layout, that the programs find their shipped
# data and optional libraries, that everything they write lands in the XDG
# folders of the user, and that nothing below the prefix changes.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }

# The layout the programs expect (app/folders.h) and the system files.
for f in bin/vexa-cli bin/vexa-sim \
         share/vexa-utility/files/UtilityForLabelLanguage.ini \
         share/vexa-utility/files/PrinterTypeList_Label.ini share/vexa-utility/files/Option.ini \
         share/vexa-utility/icons/icon.ico share/vexa-utility/sim/tspl-label.ini \
         lib/vexa-utility/PrtDll/libPrtCommands.so lib/vexa-utility/PrtDll/libPrtLang.so \
         lib/udev/rules.d/70-vexa-utility.rules share/doc/vexa-utility/copyright \
         share/doc/vexa-utility/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
if [ -x "$build/bin/vexa-utility" ]; then
  for f in bin/vexa-utility share/applications/com.vexa.LabelUtility.desktop \
           share/metainfo/com.vexa.LabelUtility.metainfo.xml \
           share/icons/hicolor/scalable/apps/com.vexa.LabelUtility.svg \
           share/icons/hicolor/48x48/apps/com.vexa.LabelUtility.png; do
    [ -e "$prefix/$f" ] || fail "$f not installed"
  done
fi
if [ -d "$build/docs" ]; then
  for f in share/man/man1/vexa-cli.1.gz share/man/man1/vexa-sim.1.gz \
           share/bash-completion/completions/vexa-cli share/zsh/vendor-completions/_vexa-cli; do
    [ -e "$prefix/$f" ] || fail "$f not installed"
  done
  gzip -dc "$prefix/share/man/man1/vexa-cli.1.gz" | grep -q '^\.SH COMMANDS' || fail "vexa-cli.1 has no commands"
fi
[ -e "$prefix/share/vexa-utility/files/PrinterList.txt" ] && fail "a printer list was installed"
find "$prefix" -name 'unit_*' -o -name 'tst_*' -o -name 'bench_*' | grep -q . && fail "test programs installed"

snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
snapshot >"$tmp/before"

# A user of their own: HOME, and nothing of the caller's setup.
export HOME=$tmp/home
mkdir -p "$HOME"
cd "$HOME"
unset XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_DATA_HOME LOCALAPPDATA VEXA_FILES_DIR
export VEXA_SYSTEM_ROOT=$tmp/root LANG=en_US.UTF-8
mkdir -p "$VEXA_SYSTEM_ROOT"
cli() { "$prefix/bin/vexa-cli" --lang 1033 "$@"; }

"$prefix/bin/vexa-sim" --profile kv-label --listen 127.0.0.1:0 >"$tmp/sim.out" 2>&1 &
sim_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^tcp: .*:\([0-9]*\)$/\1/p' "$tmp/sim.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$tmp/sim.out"; fail "the installed vexa-sim did not listen"; }

cli --version | grep -q '^vexa-cli ' || fail "vexa-cli --version"
cli printers add KD-200 NET "127.0.0.1:$port" "Emulated printer" || fail "printers add"
cli printers | grep -q "KD-200	NET	NET,127.0.0.1:$port	Emulated printer" || fail "printers"
cli --printer 1 connect >"$tmp/connect.out" 2>&1 || { cat "$tmp/connect.out"; fail "connect to the installed vexa-sim"; }
cli --printer 1 protocol --json | grep -q '"protocol":1' || fail "protocol over the installed programs"
cli --model ZR-B400 model --json | grep -q '"sdk_model"' || fail "model: the shipped model list not found"
cli diagnose --json >"$tmp/diagnose.json" || fail "diagnose"
python3 - "$tmp/diagnose.json" "$HOME" "$prefix" <<'PY' || fail "diagnose report"
import json, sys
d = json.load(open(sys.argv[1]))
home, prefix = sys.argv[2], sys.argv[3]
assert d["program"]["layout"] == "installed", d["program"]
assert d["folders"]["data"] == home + "/.config/vexa-utility/", d["folders"]
assert d["folders"]["shipped_data"] == prefix + "/share/vexa-utility/files/", d["folders"]
assert d["optional_libraries"] == {"commands": True, "language": True}, d["optional_libraries"]
assert d["printers"]["rows"][0]["model"] == "KD-200", d["printers"]
assert prefix + "/lib/udev/rules.d/70-vexa-utility.rules" in d["udev_rule"]["files"], d["udev_rule"]
assert all(f["state"] in ("as shipped", "own") for f in d["data_set"]["files"]), d["data_set"]
PY

# What the programs wrote: the user's folders only.
[ -f "$HOME/.config/vexa-utility/PrinterList.txt" ] || fail "the printer list is not in ~/.config/vexa-utility"
[ -f "$HOME/.config/vexa-utility/UtilityForLabelLanguage.ini" ] || fail "the data folder was not seeded"
if [ -x "$prefix/bin/vexa-utility" ]; then
  "$prefix/bin/vexa-utility" --help | grep -q '^Usage: vexa-utility' || fail "vexa-utility --help"
  # The desktop program starts from the installation and keeps running.
  set +e
  QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/vexa-utility" -EN >"$tmp/gui.out" 2>&1
  rc=$?
  set -e
  [ "$rc" -eq 124 ] || { cat "$tmp/gui.out"; fail "vexa-utility ended with $rc"; }
  [ -f "$HOME/.config/vexa-utility/PrtConfig_SysPm.ini" ] || fail "the saved language is not in ~/.config/vexa-utility"
fi
stray=$(find "$HOME" -mindepth 1 -maxdepth 1 ! -name .config ! -name .local ! -name .cache)
[ -z "$stray" ] || fail "written outside the XDG folders: $stray"
snapshot >"$tmp/after"
diff "$tmp/before" "$tmp/after" >/dev/null || { diff "$tmp/before" "$tmp/after"; fail "the installation changed"; }
echo PASS
