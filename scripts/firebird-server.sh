#!/usr/bin/env bash
# firebird-server.sh start|stop|down|up
# A real Firebird 3 server on 127.0.0.1:3050 for the tests of the server path
# and ALIAS connection modes (no systemd needed). Installs the server the
# first time. Several test runs may share one server: each start is counted
# and the last stop ends it. down and up stop and start the running server
# for a fault-injection test (run alone) without touching the count.
#   FIREBIRD_SYSDBA_PASSWORD  password of SYSDBA on that server (masterkey)
# The tests find the server through the same variable and skip those cases
# when nothing listens on 127.0.0.1:3050. A failure to start is reported but
# does not stop the test run.
set -euo pipefail
cd "$(dirname "$0")/.."
action=${1:-}
password=${FIREBIRD_SYSDBA_PASSWORD:-masterkey}
state=/tmp/velloran-firebird
pidfile=$state/server.pid
countfile=$state/users
aliasname=velloran_test
aliasfile=/var/lib/firebird/3.0/data/velloran_test.fdb
conf=/etc/firebird/3.0/databases.conf
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

listening() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }
# gone PID TRIES: waits up to TRIES x 0.2 s for the process to end.
gone() {
  for _ in $(seq 1 "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.2
  done
  ! kill -0 "$1" 2>/dev/null
}
running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

install_server() {
  command -v isql-fb >/dev/null && [ -x /usr/sbin/firebird ] && return 0
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $password" \
    | $SUDO debconf-set-selections
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
      firebird3.0-server firebird3.0-utils; then
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
      firebird3.0-server firebird3.0-utils
  fi
}

start_server() {
  install_server
  local sec=/var/lib/firebird/3.0/system/security3.fdb
  echo "create or alter user SYSDBA password '$password' using plugin Srp; commit;" \
    | $SUDO isql-fb -q -bail -user SYSDBA "$sec" >/dev/null
  $SUDO chown firebird:firebird "$sec"
  # The lock folder is shared with embedded users (the tests run as root):
  # setgid keeps new lock files in the firebird group.
  $SUDO install -d -o firebird -g firebird -m 2770 /tmp/firebird
  $SUDO chown -R firebird:firebird /tmp/firebird
  $SUDO chmod -R g+rw /tmp/firebird
  $SUDO install -d -o firebird -g firebird -m 0770 /var/lib/firebird/3.0/data
  $SUDO setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird >"$state/server.log" 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 1 100); do
    listening && break
    sleep 0.2
  done
  if ! listening; then
    echo "firebird-server.sh: the server did not start; see $state/server.log" >&2
    return 1
  fi
}

# The alias the ALIAS-mode tests use, and its database, made by the server
# itself (also when the server was already running).
prepare_alias() {
  if ! grep -q "^$aliasname *=" "$conf"; then
    echo "$aliasname = $aliasfile" | $SUDO tee -a "$conf" >/dev/null
  fi
  if ! $SUDO test -f "$aliasfile"; then
    { echo "CREATE DATABASE '127.0.0.1:$aliasname' USER 'SYSDBA' PASSWORD '$password' DEFAULT CHARACTER SET UTF8;"
      cat database/schema.sql; } | isql-fb -q -bail >/dev/null
  fi
}

mkdir -p "$state"
exec 9>"$state/lock"
flock 9
users=$(cat "$countfile" 2>/dev/null || echo 0)
case "$action" in
  start)
    if ! running && ! listening; then
      users=0
      start_server || echo "firebird-server.sh: no server; the server and ALIAS tests will be skipped" >&2
    fi
    if listening; then
      prepare_alias || echo "firebird-server.sh: cannot prepare the alias $aliasname" >&2
    fi
    echo $((users + 1)) >"$countfile"
    ;;
  stop)
    users=$((users > 0 ? users - 1 : 0))
    echo "$users" >"$countfile"
    if [ "$users" -eq 0 ] && running; then
      pid=$(cat "$pidfile")
      $SUDO kill -TERM "$pid" 2>/dev/null || true
      gone "$pid" 50 || true
      rm -f "$pidfile"
    fi
    ;;
  down)
    running || { echo "firebird-server.sh: no server of this script is running" >&2; exit 1; }
    pid=$(cat "$pidfile")
    $SUDO kill -TERM "$pid" 2>/dev/null || true
    # The server waits for its attachments to end; a test wants it gone.
    if ! gone "$pid" 25; then
      $SUDO kill -KILL "$pid" 2>/dev/null || true
      gone "$pid" 25 || true
    fi
    rm -f "$pidfile"
    touch "$state/down"
    ;;
  up)
    if [ -f "$state/down" ] && ! running && ! listening; then
      start_server
    fi
    rm -f "$state/down"
    ;;
  *)
    echo "usage: $0 start|stop|down|up" >&2
    exit 2
    ;;
esac
