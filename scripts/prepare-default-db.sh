#!/usr/bin/env bash
# prepare-default-db.sh <bindir>
# Prepares the default race database beside the program: an embedded
# database file Velloran.fdb made from database/schema.sql and a DBName.ini in
# LOCAL mode naming it, with encrypted credentials. Runs once: an existing
# database file or DBName.ini is never touched.
#   VELLORAN_DB_USER      database user written into DBName.ini (SYSDBA)
#   VELLORAN_DB_PASSWORD  its password (default: a random one; the embedded
#                         engine does not check it)
#   VELLORAN_CREDENTIAL_TOOL  velloran-credential to use (<bindir>/velloran-credential)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bindir=${1:?usage: prepare-default-db.sh <bindir>}
bindir=$(cd "$bindir" && pwd)
db=$bindir/Velloran.fdb
ini=$bindir/DBName.ini
tool=${VELLORAN_CREDENTIAL_TOOL:-$bindir/velloran-credential}

if [ ! -e "$db" ]; then
  command -v isql-fb >/dev/null || { echo "prepare-default-db.sh: isql-fb (firebird3.0-utils) is missing" >&2; exit 1; }
  tmp=$bindir/.Velloran.fdb.new
  rm -f "$tmp"
  # Built aside and moved into place, so a failed run leaves no half database.
  { echo "CREATE DATABASE '${tmp//\'/\'\'}' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;"
    cat "$root/database/schema.sql"; } | isql-fb -q -bail -user SYSDBA
  chmod 0660 "$tmp"
  mv -n "$tmp" "$db"
  rm -f "$tmp"
  echo "Created the race database $db"
fi

if [ ! -e "$ini" ]; then
  user=${VELLORAN_DB_USER:-SYSDBA}
  password=${VELLORAN_DB_PASSWORD:-$(head -c 12 /dev/urandom | base64 | tr -d '/+=')}
  stored=$(printf '%s\n%s\n' "$user" "$password" | "$tool")
  umask 077
  cat >"$ini" <<INI
[Database]
Mode=LOCAL
Name=Velloran.fdb
Password=$stored

[Debug]
mode=False
INI
  echo "Created $ini"
fi
