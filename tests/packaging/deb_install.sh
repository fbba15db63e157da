#!/usr/bin/env bash
# deb_install.sh <build-dir>
# Builds the Debian package, checks it and its installed files with lintian,
# desktop-file-validate and appstreamcli, installs it with apt-get, and starts
# the installed Velloran offscreen twice as a new user with an empty home:
# the first start makes the race database in the user's XDG data folder, the
# second opens the same one, and nothing is written under /usr or anywhere
# else outside the home. Removes the package, the user and every file it made.
# Needs root; exits 77 (skipped) without it, or when a velloran package is
# already installed (the test never touches one it did not install).
set -euo pipefail
build=$(cd "${1:?usage: deb_install.sh <build-dir>}" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' velloran 2>/dev/null | grep -q "installed"; then
  echo "SKIP: a velloran package is installed on this machine already; it is left alone"
  exit 77
fi

work=$(mktemp -d /tmp/velloran-pkgtest.XXXXXX)
chmod 0755 "$work"
user=vpkg$$
installed=0
made_user=0
pid=

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cleanup() {
  set +e
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  exec 7>&- 2>/dev/null
  [ "$made_user" -eq 1 ] && userdel "$user" 2>/dev/null
  if [ "$installed" -eq 1 ]; then
    apt-get purge -y -q -o DPkg::Lock::Timeout=600 velloran >"$work/purge.log" 2>&1 \
      || { echo "FAIL: apt-get purge velloran" >&2; cat "$work/purge.log" >&2; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== package"
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/velloran_*.deb)
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

echo "== lintian"
lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" | tee "$work/lintian.log" || true
if grep -qE "^(E|W): " "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

echo "== install"
# Every dependency is on the machine already (scripts/deps.sh): nothing is
# downloaded. Recommended packages (Wayland support) are left out for that.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "$deb" \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install"; }
installed=1
for f in /usr/bin/Velloran /usr/bin/VelloranDisplay /usr/bin/velloran-credential \
  /usr/share/velloran/schema.sql /usr/share/applications/org.velloran.Velloran.desktop \
  /usr/share/icons/hicolor/48x48/apps/org.velloran.Velloran.png /usr/share/man/man1/Velloran.1.gz; do
  [ -f "$f" ] || fail "$f is not installed"
done

echo "== validate installed files"
desktop-file-validate /usr/share/applications/org.velloran.*.desktop /usr/share/velloran/*.desktop \
  || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/org.velloran.Velloran.metainfo.xml \
  || fail "appstreamcli validate"

echo "== a new user with an empty home"
useradd -M -d "$work/home" -s /bin/sh "$user"
made_user=1
install -d -o "$user" -g "$user" -m 0700 "$work/home" "$work/run"
[ -z "$(ls -A "$work/home")" ] || fail "the home is not empty"
as_user() {
  runuser -u "$user" -- env -i HOME="$work/home" USER="$user" PATH=/usr/bin:/bin \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen "$@"
}
version=$(as_user Velloran --version)
[ "$version" = "Velloran $(dpkg-deb -f "$deb" Version)" ] || fail "Velloran --version said: $version"
help=$(as_user VelloranDisplay --help)
grep -q -- "--fullscreen" <<<"$help" || fail "VelloranDisplay --help lacks --fullscreen"

# With its database open every command is enabled; the list may grow at its end.
all_commands="Close,Edit Drivers,Dummy Cars,Run Race,Staging Sheets,Sweet 16,Elite 8,Final 4,Display Screen,Clear Results,Print Analysis"
# Starts the installed Velloran with the test hook (messages to standard
# error, commands on standard input), waits until its window is up, closes it.
run_velloran() {
  local log=$1
  rm -f "$work/in"
  mkfifo "$work/in"
  chmod 0644 "$work/in"
  # A loopback address of its own for the board window.
  as_user VELLORAN_TEST_CONTROL=127.0.20.1 Velloran <"$work/in" 2>"$log" &
  pid=$!
  exec 7>"$work/in"
  for _ in $(seq 1 240); do
    grep -q "^ready: " "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  grep -q "^ready: " "$log" || { cat "$log"; fail "Velloran did not come up"; }
  echo close >&7
  exec 7>&-
  wait "$pid" || { cat "$log"; fail "Velloran exited with an error"; }
  pid=
  cat "$log"
}

data=$work/home/.local/share/Quendar
ini=$work/home/.config/Quendar/DBName.ini
touch "$work/stamp"
echo "-- first start"
run_velloran "$work/first.log"
grep -qx "first-run: created $data/Velloran.fdb" "$work/first.log" || fail "no new database in $data"
grep -qE "^ready: $all_commands(,|$)" "$work/first.log" || fail "the new database did not open"
[ -f "$data/Velloran.fdb" ] && [ -f "$ini" ] || fail "database or DBName.ini missing"
grep -qx "Mode=LOCAL" "$ini" && grep -qx "Name=Velloran.fdb" "$ini" || fail "unexpected DBName.ini: $(cat "$ini")"
ini_sum=$(sha256sum <"$ini")

echo "-- second start"
run_velloran "$work/second.log"
! grep -q "^first-run" "$work/second.log" || fail "the second start asked again"
grep -qE "^ready: $all_commands(,|$)" "$work/second.log" || fail "the database did not open again"
[ "$(sha256sum <"$ini")" = "$ini_sum" ] || fail "DBName.ini changed"
[ "$(find "$data" -name '*.fdb' | wc -l)" -eq 1 ] || fail "more than one database: $(ls "$data")"

echo "== nothing written outside the home"
outside=$(find / -xdev \( -path "$work" -o -path /proc \) -prune -o -user "$user" -print 2>/dev/null || true)
[ -z "$outside" ] || fail "files of the user outside its home: $outside"
changed=$(find /usr -xdev -newer "$work/stamp" ! -type d 2>/dev/null || true)
[ -z "$changed" ] || fail "written under /usr: $changed"
dpkg --verify velloran || fail "installed files changed"

echo "== remove"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=600 velloran >"$work/purge.log" 2>&1 \
  || { cat "$work/purge.log"; fail "apt-get purge"; }
installed=0
! dpkg-query -W -f='${Status}' velloran 2>/dev/null | grep -q "installed" || fail "still installed"
for f in /usr/bin/Velloran /usr/share/velloran /usr/share/applications/org.velloran.Velloran.desktop; do
  [ ! -e "$f" ] || fail "$f left behind"
done
echo "PASS"
