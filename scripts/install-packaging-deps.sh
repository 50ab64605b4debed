#!/usr/bin/env bash
# Installs the Debian packages that only the packaging step needs (on top of
# scripts/install-deps.sh): the validators of the desktop entry and the
# AppStream data, udev and umockdev to run the udev rule against simulated
# devices, zsh to check the completion script, lintian for the package.
# Idempotent and non-interactive; run as root.
set -euo pipefail

packages=(desktop-file-utils appstream udev umockdev zsh lintian dpkg-dev fakeroot)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
