#!/usr/bin/env bash
# scripts/setup against stand-ins for dpkg-query, id, sudo and apt-get on a PATH of their
# own: which packages it finds missing, how it installs them (never their recommended
# packages), and what it says, and how it ends, when it cannot install them.
# Usage: setup_test.sh PATH/TO/scripts/setup
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# make_bin DIR WITH_SUDO APT_RC: the stand-ins. dpkg-query reports every package asked
# for as installed except those in $MISSING; apt-get logs its arguments and ends with
# APT_RC; sudo (when present) logs itself and runs the rest of its command line.
make_bin() {
  local bin=$1
  mkdir -p "$bin"
  ln -s "$(command -v grep)" "$bin/grep"
  ln -s "$(command -v env)" "$bin/env"
  cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
for a in "$@"; do
  case "$a" in -*) continue ;; esac
  [[ " $MISSING " == *" $a "* ]] || echo "$a install ok installed"
done
STUB
  printf '#!/bin/bash\necho "${FAKE_UID}"\n' >"$bin/id"
  printf '#!/bin/bash\necho "apt-get $*" >>"$LOG"\nexit %s\n' "$3" >"$bin/apt-get"
  if [ "$2" = yes ]; then
    printf '#!/bin/bash\necho -n "sudo " >>"$LOG"\nexec "$@"\n' >"$bin/sudo"
  fi
  chmod +x "$bin"/*
}

# check ID UID SUDO APT_RC MISSING EXPECTED_RC EXPECTED_LOG EXPECTED_STDERR
check() {
  local id=$1 uid=$2 sudo=$3 apt_rc=$4 missing=$5 want_rc=$6 want_log=$7 want_err=$8
  local dir="$work/$id"
  make_bin "$dir/bin" "$sudo" "$apt_rc"
  : >"$dir/log"
  env -i PATH="$dir/bin" LOG="$dir/log" FAKE_UID="$uid" MISSING="$missing" \
    "$BASH" "$setup" >"$dir/out" 2>"$dir/err"
  local rc=$?
  local log
  log=$(cat "$dir/log")
  if [ "$rc" -ne "$want_rc" ] || [ "$log" != "$want_log" ] ||
    { [ -n "$want_err" ] && ! grep -qF -- "$want_err" "$dir/err"; }; then
    echo "FAIL $id: exit $rc (want $want_rc)"
    echo "  apt-get calls: ${log:-none}"
    echo "  want:          ${want_log:-none}"
    echo "  stderr: $(cat "$dir/err")"
    echo "  want in stderr: $want_err"
    failures=$((failures + 1))
  else
    echo "ok   $id"
  fi
}

admin='apt-get update && apt-get install -y --no-install-recommends libgtest-dev xauth'
install='apt-get install -y -qq --no-install-recommends'
check nothing_missing 1000 no 0 "" 0 "" ""
check no_root_no_sudo 1000 no 0 "xauth libgtest-dev" 1 "" "$admin"
check no_root_no_sudo_names_packages 1000 no 0 "xauth libgtest-dev" 1 "" \
  "missing: libgtest-dev xauth"
check root_installs 0 no 0 "xauth" 0 "apt-get update -qq
$install xauth" ""
check sudo_installs 1000 yes 0 "cmake" 0 "sudo apt-get update -qq
sudo $install cmake" ""
check sudo_refused 1000 yes 100 "cmake" 1 "sudo apt-get update -qq" \
  "apt-get update && apt-get install -y --no-install-recommends cmake"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
