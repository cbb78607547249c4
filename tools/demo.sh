#!/usr/bin/env bash
# The main job: builds the project (setting the machine up when needed) and
# runs one launch end to end under Wine, in a sandbox made fresh on every
# run (its own Wine prefix, so nothing from earlier runs or tests counts):
#
#   1. an install of the client for partner id 98, with the stand-in client
#      (kestro.exe) and updater (kestroupdate.exe) in three places: beside
#      the launcher (4.1.0.12), as a downloaded version (4.1.0.13) and in a
#      folder the installer recorded in the registry (4.1.0.11);
#   2. KSLauncher.exe started the way a web page's link starts it, then an
#      account of what happened: the client it picked, the client's and the
#      updater's command lines;
#   3. a second launch for the same partner channel, which finds the
#      running client and hands the launch over its messaging service
#      instead of starting another client, then one that hands over a free
#      text ("-msg"); the client shows each message it received;
#   4. a launch for another user whose source tries to smuggle arguments
#      into the client's command line, and what the client receives.
#
# The launcher has no window and no console: what it says goes to the debug
# output, shown here by running it under tools/debug_capture.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${KS_BUILD_DIR:-$ROOT/build}
BIN=$BUILD/bin

"$ROOT/tools/build.sh"

SANDBOX=$BUILD/demo
echo
echo "== Setting up a fresh sandbox in $SANDBOX"
rm -rf "$SANDBOX"
mkdir -p "$SANDBOX"
"$ROOT/tools/wine-prefix.sh" "$SANDBOX/prefix" >/dev/null
export WINEPREFIX=$SANDBOX/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineserver -p
# Ends the stand-in client that keeps running after the launch, too.
trap 'wineserver -k 2>/dev/null || true' EXIT

win() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
ini() {  # ini <file> <section> <key> <value>
  mkdir -p "$(dirname "$1")"
  printf '[%s]\r\n%s=%s\r\n' "$2" "$3" "$4" >"$1"
}
standins() {  # standins <unix folder>
  mkdir -p "$1"
  cp "$BIN/kestro.exe" "$BIN/kestroupdate.exe" "$1/"
}

CID=98
OEMID=7
APPDATA_WIN=$(win cmd /c echo %APPDATA%)
LOCAL_WIN='C:\Program Files\Kestro\'
DOWNLOADED_WIN="$APPDATA_WIN\\Varnel\\kestro\\ver\\$CID\\4.1.0.13\\"
RECORDED_WIN='C:\Games\Kestro 4.1.0.11\'
LOCAL=$(unix_path "$LOCAL_WIN")
DOWNLOADED=$(unix_path "$DOWNLOADED_WIN")
RECORDED=$(unix_path "$RECORDED_WIN")

standins "$LOCAL"
cp "$BIN/KSLauncher.exe" "$BIN/libstdc++-6.dll" "$BIN/libgcc_s_dw2-1.dll" \
   "$BIN/libwinpthread-1.dll" "$LOCAL/"
ini "$LOCAL/ksrc/version.ini" "$CID" localVer 4.1.0.12
standins "$DOWNLOADED"
ini "$DOWNLOADED/../launch.ini" "$CID" newver 4.1.0.13
standins "$RECORDED"
ini "$RECORDED/ksrc/version.ini" "$CID" localVer 4.1.0.11
win reg add 'HKCU\Software\Varnel\Kestro\98' /v CurVerPath /t REG_SZ /d "${RECORDED_WIN%\\}" /f >/dev/null
win reg add 'HKCU\Software\Varnel\Kestro' /v szLastOemId /t REG_SZ /d "$OEMID" /f >/dev/null

echo "   installed copies of the client for partner id $CID:"
printf '     %-14s %-9s %s\n' "local copy" 4.1.0.12 "$LOCAL_WIN" \
  "downloaded" 4.1.0.13 "$DOWNLOADED_WIN  (launch.ini: newver)" \
  "recorded copy" 4.1.0.11 "$RECORDED_WIN  (registry: CurVerPath)"
echo "   last partner channel in the registry (szLastOemId): $OEMID"

# launch <arguments>: runs the launcher as a link would, showing its debug
# output and its exit code. The output goes through a file: a pipe would
# stay open as long as the client the launcher starts, which inherits it.
launch() {
  local exe="${LOCAL_WIN}KSLauncher.exe" code=0
  echo "   \$ \"$exe\" $*"
  wine "$BIN/ks_debug_capture.exe" "$exe" "$@" >"$SANDBOX/launch.out" 2>/dev/null </dev/null || code=$?
  tr -d '\r' <"$SANDBOX/launch.out" | sed 's/^/   /'
  echo "   exit code: $code"
}

# wait_for <file>: a stand-in writes its record when it starts; the launcher
# does not wait for it, so the demo does.
wait_for() {
  for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  echo "   (no record appeared at $1)"
  return 1
}

# show_messages <messages file> <from>: the messages the stand-in client
# received, from number <from> on, as it recorded them (the bytes exactly,
# with "%0A" for a line feed and "%00" for the zero byte).
show_messages() {
  awk -v from="$2" 'BEGIN { RS = ""; FS = "\n" } NR >= from {
      printf "   message %d, on service %s from communication id %s:\n", NR,
             substr($2, 9), substr($3, 8)
      printf "     %s\n", substr($4, 7) }' "$1"
}

# wait_messages <messages file> <count>: the launcher does not wait for the
# client to take the message in, so the demo does.
wait_messages() {
  for _ in $(seq 300); do
    [ -s "$1" ] && [ "$(grep -c '^\[message' "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "   (only $(grep -c '^\[message' "$1" 2>/dev/null || echo 0) messages arrived)"
  return 1
}

# show_record <record file> <what>: the stand-in's account of its latest
# start, as it wrote it.
show_record() {
  local record
  record=$(awk 'BEGIN { RS = "" } END { print }' "$1")
  echo "   $2 started: $(sed -n 's/^exe=//p' <<<"$record")"
  echo "     command line: [$(sed -n 's/^command_line=//p' <<<"$record")]"
  echo "     arguments, as CommandLineToArgvW reads them:"
  sed -n 's/^argv=//p' <<<"$record" | awk '{ printf "       [%d] %s\n", NR - 1, $0 }'
  sed -n 's/^holds=/     holds mutex: /p' <<<"$record"
}

FROM='https%3A%2F%2Fgames.example%2Fplay%3Fgame%3Dstarfall%26ref%3Dhome'
echo
echo "== First launch: no client runs"
launch -scmd starfall "$FROM" 0 -uid 12345 -cid "$CID"

echo
echo "== What happened"
CLIENT_RECORD=""
for _ in $(seq 300); do
  for dir in "$LOCAL" "$DOWNLOADED" "$RECORDED"; do
    [ -s "$dir/kestro.exe.record" ] && CLIENT_RECORD="$dir/kestro.exe.record"
  done
  [ -n "$CLIENT_RECORD" ] && break
  sleep 0.1
done
if [ -z "$CLIENT_RECORD" ]; then
  echo "   no client was started"
  exit 1
fi
CLIENT_DIR=$(dirname "$CLIENT_RECORD")
case "$CLIENT_DIR" in
  "${DOWNLOADED%/}") chosen="the downloaded version 4.1.0.13, the newest of the three" ;;
  "${RECORDED%/}") chosen="the recorded copy 4.1.0.11" ;;
  *) chosen="the local copy 4.1.0.12" ;;
esac
echo "   versions installed: local 4.1.0.12, downloaded 4.1.0.13, recorded 4.1.0.11"
echo "   folder the launcher chose: $chosen"
echo "   (\"start1\": the client was created through CreateProcessInternalW)"
show_record "$CLIENT_RECORD" "client"
wait_for "$CLIENT_DIR/kestroupdate.exe.record"
show_record "$CLIENT_DIR/kestroupdate.exe.record" "updater"

MESSAGES=$CLIENT_DIR/kestro.exe.messages
echo
echo "== Second launch for the same partner channel: the client runs"
launch -scmd moonrise web 0 -uid 12345 -cid "$CID"
wait_messages "$MESSAGES" 1 || true
echo "   clients started in all: $(grep -c '^\[kestro.exe' "$CLIENT_RECORD")"
echo "   The launcher found the client's mutex for user 12345, connected to the"
echo "   client's messaging service \"kestro-$OEMID-12345\" (\\\\.\\pipe\\chrome.kestro-$OEMID-12345)"
echo "   and sent it the launch command (message_id 131073 = 0x20001, the client's"
echo "   \"-scmd\" string as content) instead of starting another client. What the"
echo "   running client received:"
show_messages "$MESSAGES" 1
echo
echo "== A launch with a free text for the running client (\"-msg\")"
launch -scmd moonrise web 0 -uid 12345 -cid "$CID" -msg "Hello from the launcher"
wait_messages "$MESSAGES" 2 || true
show_messages "$MESSAGES" 2
echo "   clients started in all: $(grep -c '^\[kestro.exe' "$CLIENT_RECORD")"

echo
echo "== Third launch: another user, and a source that tries to add arguments"
echo "   (the link's source decodes to: a\" -uid \"x\\)"
launch -scmd starfall 'a%22%20-uid%20%22x%5C' 0 -uid 555 -cid "$CID"
for _ in $(seq 300); do
  [ "$(grep -c '^\[kestro.exe' "$CLIENT_RECORD")" -ge 2 ] && break
  sleep 0.1
done
show_record "$CLIENT_RECORD" "client"
echo "   The decoded source stays one argument, [3], quotes and final backslash"
echo "   included; the client's user is still 555."
