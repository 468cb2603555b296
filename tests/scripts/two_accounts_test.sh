#!/usr/bin/env bash
# Test programs run by one account and then by another on the same machine, with the same
# temporary folder: each test makes a folder of its own and removes it, so the second
# account never meets a folder of the first, and nothing is left in the temporary folder.
# Usage: two_accounts_test.sh PROGRAM FILTER [PROGRAM FILTER]...
# The second account is nobody, which needs root and setpriv; without them the check is
# skipped (exit 77).
set -uo pipefail
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1; then
  echo "skipped: acting as a second account needs root and setpriv"
  exit 77
fi
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if ! "${as_nobody[@]}" test -x "$1"; then
  echo "skipped: the account nobody cannot run $1 (build folder not readable by others)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -m 1777 "$work/tmp"  # shared by every account, like /tmp
failures=0

# run ACCOUNT COMMAND_PREFIX...: every program with its filter, then the leftovers check.
run() {
  local account=$1
  shift
  local home="$work/home-$account"
  mkdir -m 700 "$home" "$home/runtime"
  [ "$account" = root ] || chown -R 65534:65534 "$home"
  local prefix=("$@") args=("${programs[@]}")
  while [ ${#args[@]} -gt 0 ]; do
    local program=${args[0]} filter=${args[1]}
    args=("${args[@]:2}")
    if ! "${prefix[@]}" env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$work/tmp" \
      XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
      "$program" --gtest_filter="$filter" --gtest_brief=1 >"$home/out" 2>&1; then
      echo "FAIL as $account: $(basename "$program") --gtest_filter=$filter"
      tail -n 20 "$home/out"
      failures=$((failures + 1))
    fi
  done
  local left
  left=$(ls -A "$work/tmp")
  if [ -n "$left" ]; then
    echo "FAIL as $account: left behind in the temporary folder: $left"
    failures=$((failures + 1))
  fi
}

programs=("$@")
run root
run nobody "${as_nobody[@]}"
[ "$failures" -eq 0 ] || exit 1
echo "ok: both accounts passed and nothing was left behind"
