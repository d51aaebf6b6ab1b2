#!/usr/bin/env bash
# Installs the Debian packages Clerivo needs to build, run and test.
# Only what is missing is installed; a machine that has everything is left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev libgl-dev
  libsdl2-dev libsdl2-mixer-dev
  libpixman-1-dev libpng-dev libfontconfig-dev
  libx11-dev libxext-dev libxtst-dev libxi-dev libxrandr-dev
  libgtest-dev libgmock-dev
  xvfb openbox xdotool x11-utils x11-xserver-utils xauth wmctrl imagemagick python3 chromium dbus-daemon
  xserver-xorg-core xserver-xorg-video-dummy
  fonts-dejavu-core
  librsvg2-bin
)
if [ "${1:-}" = "--all" ]; then
  shift
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}; run as root or install them first." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
