#!/usr/bin/env bash
# The Windows DLL as the ERP uses it, checked under Wine with the C host (win32_host.exe):
#   win32_host_test.sh WINE_RUN WINE_UI HOST_EXE DLL ERPDB_EXE ERP_HOST_EXE
# - the DLL exports exactly the four undecorated names and imports nothing but Windows'
#   own libraries (the C++ runtime and every library are inside it);
# - a demo database made by erpdb.exe; the host connects (DBSyncXE, register convention),
#   sets the company (SetEmpresa, stdcall, stack given back), and shows the list window
#   without modality (Ex_F_Alcadas_Compra, register convention), which lives in the
#   host's message loop until its close box closes it (WINE_UI: Wine's display in memory);
# - a wrong password reaches the host as the module's structured exception carrying
#   ORA-01017, in UTF-16 and in the ANSI code page;
# - erp_host.exe shows that message and ends with status 1, and with --picture saves a
#   picture of the list window and ends by itself.
set -euo pipefail
wine_run=$1 wine_ui=$2 host=$3 dll=$4 erpdb=$5 erp_host=$6
objdump=i686-w64-mingw32-objdump
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
[ "$exports" = "DBSyncXE Ex_F_Alcadas_Compra LibExit SetEmpresa " ] ||
  fail "the DLL exports [$exports]"
imports=$("$objdump" -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for d in $imports; do
  case $d in
    kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | ws2_32.dll | crypt32.dll | \
      secur32.dll | shell32.dll | bcrypt.dll | gdi32.dll | ole32.dll | comctl32.dll | \
      comdlg32.dll) ;;
    *) fail "the DLL needs $d beside it" ;;
  esac
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export ALCADAS_CONFIG=$dir/config.json
gen() { head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16; }
adm=$(gen)
printf 'ADM_COMPRAS=%s\nANALISTA_COMPRAS=%s\n' "$adm" "$(gen)" >"$dir/passwords"
if ! bash "$wine_run" "$erpdb" create "$dir/erp.db" --demo --passwords-file "$dir/passwords" \
  >"$dir/create.log" 2>&1; then
  cat "$dir/create.log"
  fail "erpdb.exe could not create the demo database"
  exit 1
fi

printf 'SERVER NAME=%s\r\nUSER NAME=ADM_COMPRAS\r\nPASSWORD=%s\r\nDEFAULT COMPANY=1\r\n' \
  "$dir/erp.db" "$adm" >"$dir/good"
set +e
out=$(bash "$wine_ui" "$host" "$dll" "$dir/good" 2 --window 2>&1 | tr -d "\r")
rc=$?
set -e
echo "$out"
grep -qx 'ok DBSyncXE' <<<"$out" || fail "DBSyncXE did not connect"
grep -qx 'ok SetEmpresa' <<<"$out" || fail "SetEmpresa did not set the company"
grep -qx 'ok Ex_F_Alcadas_Compra' <<<"$out" || fail "Ex_F_Alcadas_Compra did not show the window"
grep -qx 'window Alçadas de Compras Suprimentos' <<<"$out" ||
  fail "the list window was not on the screen after the call returned"
grep -qx 'closed' <<<"$out" || fail "the list window did not close through its close box"
grep -qx 'ok LibExit' <<<"$out" || fail "LibExit failed"
[ $rc -eq 0 ] || fail "exit status $rc, expected 0"

printf 'SERVER NAME=%s\r\nUSER NAME=ADM_COMPRAS\r\nPASSWORD=%s\r\n' "$dir/erp.db" "wrong$adm" \
  >"$dir/wrong"
set +e
out=$(bash "$wine_run" "$host" "$dll" "$dir/wrong" 2 2>&1 | tr -d "\r")
rc=$?
set -e
echo "$out"
grep -q '^error DBSyncXE code=0xE0414C43 utf16=.*ORA-01017.* ansi=.*ORA-01017' <<<"$out" ||
  fail "a wrong password did not raise ORA-01017 in UTF-16 and ANSI"
grep -q 'SetEmpresa' <<<"$out" && fail "the host went on after the failed logon"
[ $rc -eq 1 ] || fail "exit status $rc, expected 1"

set +e
out=$(bash "$wine_run" "$erp_host" --library "$dll" --settings "$dir/wrong" 2>&1 | tr -d "\r")
rc=$?
set -e
echo "$out"
grep -q 'ORA-01017' <<<"$out" || fail "erp_host.exe did not show the module's error"
[ $rc -eq 1 ] || fail "erp_host.exe: exit status $rc after a failed logon, expected 1"
set +e
out=$(bash "$wine_ui" "$erp_host" --library "$dll" --settings "$dir/good" --picture "$dir/window.png" 2>&1 |
  tr -d "\r")
rc=$?
set -e
[ $rc -eq 0 ] || fail "erp_host.exe --picture: exit status $rc ($out)"
[ "$(head -c 4 "$dir/window.png" 2>/dev/null | tail -c 3)" = PNG ] ||
  fail "erp_host.exe --picture saved no picture"

if [ $failures -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "win32 host: all checks passed"
