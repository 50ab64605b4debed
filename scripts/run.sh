#!/usr/bin/env bash
# Builds the project and starts the product. Arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

if [ -x build/bin/vexa-utility ]; then
  exec build/bin/vexa-utility "$@"
fi
if [ "$#" -eq 0 ]; then
  exec build/bin/vexa-cli --help
fi
exec build/bin/vexa-cli "$@"
