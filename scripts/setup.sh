#!/usr/bin/env bash
# Installs the Debian packages Zibbet needs to build, run and test, when any
# is missing. Runs apt-get directly as root, otherwise through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libssl-dev libgl-dev qtkeychain-qt6-dev qt6-charts-dev libqt6opengl6-dev
  libbenchmark-dev
  clang-14 libclang-rt-14-dev
  ngircd inspircd atheme-services openssl python3
  fortunes fortune-mod
  xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
