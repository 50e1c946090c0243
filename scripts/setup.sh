#!/usr/bin/env bash
# Installs the Debian packages the engine needs to build and test, asking
# apt-get only for the ones that are missing (through sudo when not root).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  liballegro4-dev libloadpng4-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev zlib1g-dev nlohmann-json3-dev libinih-dev
  libx11-dev libxext-dev libxtst-dev
  freepats help2man
)
if [ "${1:-}" = "--test" ]; then
  packages+=(clang libclang-rt-14-dev xvfb xauth xdotool x11-utils imagemagick tiled desktop-file-utils sox pv time jq)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
