#!/usr/bin/env bash
# `erpdb create --size N` on a PostgreSQL server against the same on a database file, as
# one ratio of wall times (target: the server within 3x the file). The server is the
# throw-away cluster of scripts/pg-cluster, so run it as
#   bash scripts/pg-cluster bench/erp/create_server_vs_file.sh [BUILD_DIR] [N]
# (default N = 100,000 employees). Not run by CI: it takes minutes. Files go under TMPDIR.
set -euo pipefail
build=${1:-build}
size=${2:-100000}
erpdb="$build/src/erp/erpdb"
[ -n "${ALCADAS_TEST_PG:-}" ] || {
  echo "run under scripts/pg-cluster (ALCADAS_TEST_PG is not set)" >&2
  exit 2
}
dir=$(mktemp -d "${TMPDIR:-/tmp}/create_server_vs_file_XXXXXX")
trap 'rm -rf "$dir"' EXIT
export ALCADAS_CONFIG="$dir/config.json"
adm="Adm$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ana="Ana$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
printf 'ADM_COMPRAS=%s\nANALISTA_COMPRAS=%s\n' "$adm" "$ana" >"$dir/pw.txt"

# Prints the wall time of a command in seconds.
wall() {
  local TIMEFORMAT='%R' t
  t=$({ time "$@" >/dev/null 2>"$dir/err"; } 2>&1) || { cat "$dir/err" >&2; exit 1; }
  echo "$t"
}

file=$(wall "$erpdb" create "$dir/large.db" --size "$size" --passwords-file "$dir/pw.txt")
server=$(wall "$erpdb" create "$ALCADAS_TEST_PG dbname=bench_create_$$" --size "$size" \
  --passwords-file "$dir/pw.txt")
awk -v f="$file" -v s="$server" -v n="$size" 'BEGIN {
  r = s / f;
  printf "erpdb create --size %d: file %.1f s, server %.1f s, server / file %.2fx (target 3.0x: %s)\n",
         n, f, s, r, r <= 3.0 ? "met" : "NOT met" }'
