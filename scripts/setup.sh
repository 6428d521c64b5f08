#!/usr/bin/env bash
# Installs what the build, the tests and the program need on a fresh Debian 12
# machine. Packages already present are left alone; apt runs only when needed.
# clang and its runtimes build the fuzz targets (llvm-14 symbolizes their
# reports); dpkg-dev, fakeroot and libcap2-bin build and install the .deb.
# libsegyio-dev and libzip-dev write SEG-Y and KMZ; python3-segyio reads
# SEG-Y back in the README's example. libgdal-dev writes the plan view's
# GeoTIFF, PNG and KMZ; gdal-bin's gdalinfo shows them. locales makes
# de_DE.UTF-8, the decimal-comma locale the file tests run under. ccache keeps
# rebuilds short.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  libpcap-dev
  libsegyio-dev python3-segyio libzip-dev
  libgdal-dev gdal-bin
  xvfb xauth libxtst-dev libasound2-dev
  iproute2 socat
  geographiclib-tools
  clang libclang-rt-14-dev llvm-14
  dpkg-dev fakeroot libcap2-bin
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "setup: generating the locale de_DE.UTF-8"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
