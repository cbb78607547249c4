#!/usr/bin/env bash
# Creates (once) the Wine prefix that this build tree's programs run in and
# prints its path. Safe to call from several processes at once.
#
#   tools/wine-prefix.sh <prefix-dir>
#
# The prefix is 32-bit, headless (null graphics driver) and has no crash
# debugger, so a crashing program exits at once with a non-zero code.
set -euo pipefail
PFX=$(realpath -m "$1")
mkdir -p "$(dirname "$PFX")"

export WINEPREFIX=$PFX WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

exec 9>"$PFX.lock"
flock 9
if [ ! -f "$PFX/.ks-ready" ]; then
  rm -rf "$PFX"
  wineboot -i </dev/null >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Auto /t REG_SZ /d 0 /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' \
    /v Graphics /t REG_SZ /d null /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$PFX/.ks-ready"
fi
echo "$PFX"
