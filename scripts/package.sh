#!/usr/bin/env bash
# Builds the Debian package and checks it:
#
#   bash scripts/package.sh      ->  build-package/vexa-utility_<version>_<arch>.deb
#
# Installs what it needs (scripts/install-packaging-deps.sh: the build
# packages and the packaging tools), builds the programs in build-package/
# (optimised, no tests or benchmarks, prefix /usr), makes the package with
# CPack, then checks it: the desktop entry (desktop-file-validate), the
# AppStream data (appstreamcli validate), the udev rule as udev reads it
# (tests/packaging/udev_rule_test.sh), the completion scripts (bash -n,
# zsh -n) and the package's contents. lintian's findings are shown, not fatal.
# Install it with:  sudo apt install ./build-package/vexa-utility_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packaging-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# -O2 as Debian builds its packages (GCC 12's -O3 warns wrongly about
# std::string copies, bug 105329, and the build treats warnings as errors).
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j "$jobs"
rm -f build-package/vexa-utility_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/vexa-utility_*.deb)

echo "== checks"
desktop-file-validate data/desktop/com.vexa.LabelUtility.desktop
appstreamcli validate --no-net --pedantic data/desktop/com.vexa.LabelUtility.metainfo.xml
bash -n build-package/docs/vexa-cli.bash
zsh -n build-package/docs/_vexa-cli
set +e
bash tests/packaging/udev_rule_test.sh
rc=$?
set -e
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || exit "$rc"
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/vexa-utility ./usr/bin/vexa-cli ./usr/bin/vexa-sim \
         ./usr/lib/udev/rules.d/70-vexa-utility.rules \
         ./usr/share/applications/com.vexa.LabelUtility.desktop \
         ./usr/share/vexa-utility/files/UtilityForLabelLanguage.ini \
         ./usr/lib/vexa-utility/PrtDll/libPrtCommands.so ./usr/share/man/man1/vexa-cli.1.gz; do
  grep -q " $f\$" <<<"$contents" || { echo "missing in the package: $f" >&2; exit 1; }
done
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

echo "== lintian (for information)"
lintian --tag-display-limit 0 "$deb" || true

echo "== package: $deb"
