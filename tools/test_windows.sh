#!/usr/bin/env bash
# Cross-builds PORTUN for 64-bit Windows, runs the Windows tests under Wine and
# packages the zip. Wine gets a throw-away prefix and one persistent server,
# warmed up first: a cold start behind ctest's pipes costs seconds per test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
# No desktop integration, no Mono or Gecko installers, and no debugger that
# would hold a crashed test for many seconds.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe="
# The server of an earlier run must be gone before its prefix is made anew:
# a new prefix can get the old one's inode, and with it the old server.
stop_server() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
[ -d "$WINEPREFIX" ] && stop_server
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"

# Wine shows a folder's Unix mode as its access list and cannot show the
# sticky bit, so the host's /tmp looks writable by everyone there and the
# programs would refuse it: the tests' scratch folders go into a private
# folder instead.
export TMPDIR="$root/build/windows-tmp"
rm -rf "$TMPDIR"
mkdir -m 0700 -p "$TMPDIR"
# For the same reason a sticky folder above the checkout (a clone in /tmp)
# is named as trusted, as Wine's Z: drive spells it; nothing else is.
trusted=()
folder="$root"
while [ "$folder" != / ]; do
  [ -k "$folder" ] && trusted+=("Z:${folder//\//\\}")
  folder=$(dirname "$folder")
done
if ((${#trusted[@]})); then
  PORTUN_TRUSTED_FOLDERS=$(IFS=';'; echo "${trusted[*]}")
  export PORTUN_TRUSTED_FOLDERS
fi

wineserver -p
trap 'stop_server; rm -rf "$WINEPREFIX" "$TMPDIR"' EXIT
wineboot -i >/dev/null 2>&1
# Wine takes TMP and TEMP from the prefix's registry, never from the host; with
# them gone, WINETMP on the host becomes TMP of every Windows program, and a
# test can give the driver its own.
cat >"$WINEPREFIX/no-temp.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Environment]
"TMP"=-
"TEMP"=-

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment]
"TMP"=-
"TEMP"=-
REG
wine regedit /S 'Z:'"${WINEPREFIX//\//\\}"'\no-temp.reg' >/dev/null 2>&1
export WINETMP='C:\windows\temp'
# The warm-up also proves that Wine starts programs before a test relies on it.
for try in 1 2 3; do
  wine cmd /c exit >/dev/null 2>&1 && break
  if [ "$try" = 3 ]; then
    echo "Wine does not start programs in $WINEPREFIX" >&2
    exit 1
  fi
  sleep 1
done

cmake --workflow --preset windows

# The zip carries the named rule sets in the folder where --rules finds them.
zip=$(ls build/windows/package/portun-*-win64.zip)
listing=$(cmake -E tar tf "$zip")
if ! grep -q '/rules/recommended\.rules$' <<<"$listing"; then
  echo "$zip lacks rules/recommended.rules" >&2
  exit 1
fi
