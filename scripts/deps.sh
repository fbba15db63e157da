#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Skips apt entirely when everything is already there.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev libqt6sql6-ibase libgl-dev
  libfbclient2 firebird3.0-server-core firebird3.0-utils
  libsimpleini-dev libssl-dev openssl
  qt6-serialport-dev libqt6serialport6
  poppler-utils iproute2 util-linux ccache
  libxlsxwriter-dev unzip
  fonts-dejavu-core
  qt6-httpserver-dev qt6-websockets-dev libqrencode-dev chromium nodejs
  librsvg2-bin desktop-file-utils appstream lintian qt6-qpa-plugins dbus-daemon
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Some Node.js builds bring npm with them; Debian's comes as a package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# The browser tests' own npm packages (puppeteer-core), as the lock file pins them.
web_tests="$(dirname "$0")/../tests/web/browser"
if [ -f "$web_tests/package-lock.json" ] && [ ! -d "$web_tests/node_modules/puppeteer-core" ]; then
  (cd "$web_tests" && npm ci --no-audit --no-fund)
fi
