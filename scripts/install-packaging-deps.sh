#!/usr/bin/env bash
# Installs the Debian packages that only the packaging step needs (on top of
# scripts/install-deps.sh): the validators of the desktop entry and the
# AppStream data, udev and umockdev to run the udev rule against simulated
# devices, zsh to check the completion script, lintian for the package.
# Idempotent and non-interactive; run as root.
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" desktop-file-utils appstream udev umockdev zsh \
  lintian dpkg-dev fakeroot
