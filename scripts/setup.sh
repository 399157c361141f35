#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (only the missing ones).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools libgl-dev qt6-svg-dev qt6-translations-l10n
  python3 python3-pyftpdlib python3-openssl vsftpd lftp curl openssl
  xvfb xauth locales clang desktop-file-utils shared-mime-info
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
