#!/usr/bin/env bash
# scripts/pg-cluster for real: the command reaches the cluster as its administrator through
# the exported connection and password file, a wrong password is refused by the server,
# the command's exit status is the script's, and afterwards neither the server nor its
# folder is left, whether the command succeeded or failed.
# Usage: pg_cluster_test.sh PATH/TO/scripts/pg-cluster
# Skipped (exit 77) when the PostgreSQL server or psql is not installed.
set -uo pipefail
script=$1
if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || ! command -v psql >/dev/null; then
  echo "skipped: the PostgreSQL server is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# Inside the cluster: what the command sees, written to $work for the checks below.
inside='
set -u
echo "$ALCADAS_TEST_PG" >"$OUT/conn"
dirname "$PGPASSFILE" >"$OUT/dir"
stat -c %a "$PGPASSFILE" >"$OUT/mode"
psql "$ALCADAS_TEST_PG" -XAtc "show listen_addresses" >"$OUT/listen"
PGPASSFILE=/dev/null PGPASSWORD=wrong psql "$ALCADAS_TEST_PG" -XAtc "select 1" \
  >/dev/null 2>"$OUT/refused"
exit 7
'
OUT=$work bash "$script" bash -c "$inside"
rc=$?
[ "$rc" -eq 7 ] || fail "exit status: $rc, want the command's 7"
[ "$(cat "$work/listen" 2>/dev/null)" = 127.0.0.1 ] ||
  fail "the administrator's query: $(cat "$work/listen" 2>/dev/null)"
[ "$(cat "$work/mode" 2>/dev/null)" = 600 ] || fail "password file mode $(cat "$work/mode")"
grep -q "password authentication failed" "$work/refused" ||
  fail "a wrong password: $(cat "$work/refused")"
grep -q password "$work/conn" && fail "the connection text holds a password"
[ -e "$(cat "$work/dir")" ] && fail "the cluster's folder is left behind"
port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' "$work/conn")
if [ -n "$port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "the server still answers on port $port"
fi

[ "$failures" -eq 0 ] || {
  echo "$failures check(s) failed"
  exit 1
}
echo ok
