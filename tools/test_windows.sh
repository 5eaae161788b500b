#!/usr/bin/env bash
# Cross-builds PORTUN for 64-bit Windows, runs the Windows tests under Wine and
# packages the zip. Wine gets a throw-away prefix and one persistent server,
# warmed up first: a cold start behind ctest's pipes costs seconds per test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
# No desktop integration and no Mono or Gecko installers in the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"

wineserver -p
trap 'wineserver -k || true; rm -rf "$WINEPREFIX"' EXIT
wine cmd /c exit >/dev/null 2>&1 || wineboot -i >/dev/null 2>&1

cmake --workflow --preset windows
