#!/bin/sh
# Runs the tests of the Windows build (build-windows, made by scripts/build-windows.sh with
# -DQUILLON_TESTS=ON) under Wine, in a Wine prefix of its own that is removed afterwards.
set -eu
cd "$(dirname "$0")/.."
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

WINEPREFIX=$(mktemp -d)
export WINEPREFIX LANG=C.UTF-8 WINEDEBUG=-all,err+module
# No Mono or Gecko: nothing here needs .NET or HTML, and Wine would offer to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

# A program that crashes ends with a status instead of waiting in Wine's crash dialog.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null
ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
"$wineserver" -w
