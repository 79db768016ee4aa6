#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Packages already present are skipped; nothing is installed when all are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-multimedia-dev
  libgl1-mesa-dev libxss-dev libx11-dev libxcb1-dev libssl-dev xvfb
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  x11-utils python3-xlib openbox dbus-daemon clang clang-format-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
