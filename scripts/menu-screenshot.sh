#!/usr/bin/env bash
# menu-screenshot.sh <build-dir> <output.png>
# The picture of the menu entries for the README: installs the build into a
# scratch folder, shows the desktop's application launcher (rofi, "drun"
# mode, which reads the installed .desktop files and hicolor icons as a
# desktop menu does) on a virtual X screen, filtered to "velloran", and saves
# the screen as PNG. Installs xvfb, rofi and x11-apps the first time.
set -euo pipefail
build=$(cd "${1:?usage: menu-screenshot.sh <build-dir> <output.png>}" && pwd)
out=${2:?usage: menu-screenshot.sh <build-dir> <output.png>}
pkgs=(xvfb rofi x11-apps xauth)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
xpid=
rpid=
trap '[ -n "$rpid" ] && kill "$rpid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 720x360x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1
export DISPLAY=$display HOME=$work XDG_DATA_DIRS=$work/root/usr/share:/usr/share XDG_CACHE_HOME=$work/cache
rofi -show drun -show-icons -filter velloran -drun-display-format '{name}  <span size="small">{generic}</span>' \
  -theme-str 'window { width: 640px; } listview { lines: 3; } element-icon { size: 2.5em; }' &
rpid=$!
sleep 3
xwd -root -silent >"$work/screen.xwd"
python3 - "$work/screen.xwd" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, height, bpp, line = h[0], h[4], h[5], h[11], h[12]
ncolors = h[19]
pixels = data[header_size + ncolors * 12:]
step = bpp // 8
assert step in (3, 4) and h[7] == 0, (bpp, h[7])
rows = []
for y in range(height):
    row = pixels[y * line:y * line + width * step]
    # Least significant byte first: B, G, R (and a pad byte at 32 bits).
    rgb = bytearray(width * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = row[2::step], row[1::step], row[0::step]
    rows.append(b'\0' + bytes(rgb))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
echo "Wrote $out"
