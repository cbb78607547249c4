# Sourced by the scripts that run Windows programs of a build tree: points
# Wine at the build tree's prefix, starts a persistent wine server (so each
# program starts in tens of milliseconds instead of a second) and stops it
# when the calling script exits.
#
#   BUILD=<build dir>; . tools/wine-session.sh
: "${BUILD:?set BUILD to the build tree before sourcing}"
export WINEPREFIX="$BUILD/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
