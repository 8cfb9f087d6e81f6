#!/usr/bin/env bash
# regsvr32 on the built doZororaviv.dll in the build's Wine prefix, silently
# (/s): registration, removal (/u) and the per-user form (/n /i:user), each
# checked in this architecture's registry view with reg.exe of the same
# architecture. 64-bit system tools run through the wine64 loader, 32-bit ones
# through wine from syswow64. Leaves nothing registered.
# usage: regsvr32-test.sh 32|64 DLL BUILD_DIR WINE_RUN IDL
set -euo pipefail
bits=$1
dll=$2
build=$3
wine_run=$4
idl=$5

export WINEPREFIX="${VQ_WINEPREFIX:-$build/wineprefix}"
export VQ_WINEPREFIX="$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Creates the prefix on first use.
"$wine_run" cmd.exe /c exit >/dev/null 2>&1 || true

wine64=$(command -v wine64 || true)
[ -n "$wine64" ] || wine64=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n 1)
if [ "$bits" = 64 ]; then
  loader=$wine64 system='C:\windows\system32'
  other_loader=wine other_system='C:\windows\syswow64'
else
  loader=wine system='C:\windows\syswow64'
  other_loader=$wine64 other_system='C:\windows\system32'
fi
regsvr32() { "$loader" "$system\\regsvr32.exe" "$@"; }
reg() { "$loader" "$system\\reg.exe" "$@"; }
other_reg() { "$other_loader" "$other_system\\reg.exe" "$@"; }

windll=$(winepath -w "$dll" 2>/dev/null)
# The up-sampler's CLSID, from the uuid attribute before its coclass in the IDL.
clsid=$(awk '/uuid\(/ { u = $0 } /coclass CUpSampler/ { print u; exit }' "$idl" |
  sed 's/.*uuid(\([^)]*\)).*/{\1}/' | tr a-f A-F)
[[ "$clsid" =~ ^\{[0-9A-F-]{36}\}$ ]] || { echo "no CLSID for CUpSampler in $idl" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# The InprocServer32 path of the up-sampler class under KEY, or nothing.
inproc() { reg query "$1\\CLSID\\$clsid\\InprocServer32" /ve 2>/dev/null | tr -d '\r' |
  sed -n 's/^[[:space:]]*(Default)[[:space:]]\+REG_SZ[[:space:]]\+//p'; }
progid() { reg query "$1\\DOZororaviv.UpSampler\\CLSID" /ve 2>/dev/null | tr -d '\r' |
  sed -n 's/^[[:space:]]*(Default)[[:space:]]\+REG_SZ[[:space:]]\+//p'; }

machine='HKLM\Software\Classes'
user='HKCU\Software\Classes'

regsvr32 /s /u "$windll" >/dev/null 2>&1 || true
regsvr32 /s /u /n /i:user "$windll" >/dev/null 2>&1 || true

regsvr32 /s "$windll" || fail "regsvr32 /s exited with $?"
[ "$(inproc "$machine")" = "$windll" ] || fail "InprocServer32 after registration: '$(inproc "$machine")'"
[ "$(progid "$machine")" = "$clsid" ] || fail "ProgID after registration: '$(progid "$machine")'"
# The class is registered in this architecture's view only.
if other_reg query "$machine\\CLSID\\$clsid" >/dev/null 2>&1; then
  fail "the class is visible in the other architecture's registry view"
fi

regsvr32 /s /u "$windll" || fail "regsvr32 /s /u exited with $?"
[ -z "$(inproc "$machine")" ] || fail "class still registered after /u"
[ -z "$(progid "$machine")" ] || fail "ProgID still registered after /u"
# Removal with nothing registered succeeds and changes nothing.
user_classes() { reg query 'HKCU\Software\Classes' /s 2>/dev/null | tr -d '\r'; }
before=$(user_classes)
regsvr32 /s /u "$windll" || fail "regsvr32 /s /u of an unregistered server exited with $?"

regsvr32 /s /n /i:user "$windll" || fail "regsvr32 /s /n /i:user exited with $?"
[ "$(inproc "$user")" = "$windll" ] || fail "per-user InprocServer32: '$(inproc "$user")'"
[ -z "$(inproc "$machine")" ] || fail "per-user registration wrote machine-wide entries"
regsvr32 /s /u /n /i:user "$windll" || fail "regsvr32 /s /u /n /i:user exited with $?"
[ -z "$(inproc "$user")" ] || fail "per-user entries left after removal"
# Nothing left of the registration in the user's classes, not even an empty
# key, and a second removal succeeds as well.
[ "$(user_classes)" = "$before" ] || fail "the user's classes differ after per-user removal"
regsvr32 /s /u /n /i:user "$windll" || fail "a second regsvr32 /s /u /n /i:user exited with $?"
[ "$(user_classes)" = "$before" ] || fail "the user's classes differ after a second per-user removal"

echo "regsvr32 ($bits-bit): registered, removed (also with nothing registered), per-user registered and removed twice"
