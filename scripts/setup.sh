#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (only the missing ones).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools libgl-dev qt6-svg-dev qt6-translations-l10n
  python3 python3-pyftpdlib python3-openssl vsftpd lftp curl openssl rclone
  libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23 libcap2 libacl1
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

# ProFTPD for the TLS tests, unpacked from its packages rather than installed: its package and
# vsftpd's both are "the" FTP server, so installing one removes the other (and would start a
# daemon on port 21). The libraries it needs are in the list above.
proftpd_root=/opt/orvesta-test/proftpd
if [ ! -x "$proftpd_root/usr/sbin/proftpd" ] || [ ! -e "$proftpd_root/usr/lib/proftpd/mod_tls.so" ]; then
  echo "Unpacking ProFTPD into $proftpd_root"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  debs=$(mktemp -d)
  (cd "$debs" && { apt-get download -qq proftpd-core proftpd-mod-crypto 2>/dev/null ||
                   { "${sudo_cmd[@]}" apt-get update -qq && apt-get download -qq proftpd-core proftpd-mod-crypto; }; })
  "${sudo_cmd[@]}" mkdir -p "$proftpd_root"
  for deb in "$debs"/*.deb; do "${sudo_cmd[@]}" dpkg-deb -x "$deb" "$proftpd_root"; done
  rm -rf "$debs"
fi
