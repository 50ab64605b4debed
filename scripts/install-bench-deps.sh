#!/usr/bin/env bash
# Installs what only the benchmarks use, beside the packages of
# install-deps.sh: ImageMagick, the reference the picture-conversion
# benchmark (bench_picture_convert) is measured against. The build and the
# tests do not need it. Idempotent and non-interactive; run as root.
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" imagemagick
