#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Orbilux needs (when missing), builds it and lays out the program
# folder build/program (the executable beside its data files).
#   ORBILUX_TESTS=1     also install what the tests need
#   ORBILUX_SANITIZE=asan|tsan   build into build-asan / build-tsan with that sanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
# Progress goes to stderr; the last line on stdout is the build folder.
exec 3>&1 1>&2

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins libpulse-dev
  libfftw3-dev libhidapi-dev libx11-dev libxtst-dev libxi-dev libxcb1-dev libpng-dev libjpeg-dev libgtest-dev
  libbenchmark-dev fonts-dejavu-core qt6-translations-l10n libola-dev libsndfile1-dev libsoxr-dev
  libavahi-client-dev qt6-wayland qt6-websockets-dev libqrencode-dev libboost-dev)
if [ "${ORBILUX_TESTS:-0}" = 1 ]; then
  packages+=(xvfb trayer openbox wmctrl xdotool x11-utils x11-xserver-utils pulseaudio
    pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon imagemagick python3 lintian
    desktop-file-utils appstream man-db ola iproute2 util-linux cava clang libclang-rt-14-dev strace
    python3-dbus python3-gi xdg-desktop-portal xdg-desktop-portal-kde libkf5globalaccel-bin
    avahi-daemon avahi-utils sway waybar grim gnome-shell gnome-shell-extension-appindicator
    chromium tshark nodejs zbar-tools)
  # Debian's nodejs comes without npm; a node that brings its own needs no other.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Orbilux needs these Debian packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "Installing them with sudo:"
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  fi
fi

# The independent receivers the network tests check the program against, at their pinned versions.
if [ "${ORBILUX_TESTS:-0}" = 1 ] && [ ! -d tests/receivers/node_modules ]; then
  (cd tests/receivers && npm ci --no-audit --no-fund)
fi

build=build
flags=(-DCMAKE_BUILD_TYPE=Release)
case "${ORBILUX_SANITIZE:-}" in
  # Sanitizer builds: line tables only and no benchmarks, which they never run, so that they
  # build in about half the time on a small machine.
  asan) build=build-asan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBILUX_ASAN=ON
          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DORBILUX_BENCH=OFF) ;;
  tsan) build=build-tsan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBILUX_TSAN=ON
          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DORBILUX_BENCH=OFF) ;;
  "") ;;
  *) echo "ORBILUX_SANITIZE must be asan or tsan" >&2; exit 2 ;;
esac
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
echo "$build" >&3
