#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Skips apt entirely when everything is already there.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev libqt6sql6-ibase libgl-dev
  libfbclient2 firebird3.0-server-core firebird3.0-utils
  libsimpleini-dev libssl-dev openssl
  poppler-utils iproute2 util-linux ccache
  fonts-dejavu-core
  librsvg2-bin desktop-file-utils appstream lintian qt6-qpa-plugins dbus-daemon
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
