#!/usr/bin/env bash
# Installs the Debian packages Dravil needs to build, run and test, skipping those already present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # libraries
  qt6-base-dev libelf-dev libunicorn-dev
  # target programs
  gcc-arm-none-eabi libnewlib-arm-none-eabi binutils-arm-none-eabi
  # tests and benchmarks; srecord's srec_cat makes reference record files; clang builds the fuzz targets
  libgtest-dev libgmock-dev libbenchmark-dev srecord clang libclang-rt-14-dev
  # screenshots and GUI smoke tests under a real X server
  xvfb fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
