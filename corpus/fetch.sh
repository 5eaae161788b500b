#!/usr/bin/env bash
# Rebuilds the real-code corpus: the .c files of the upstream tarballs pinned
# in packages.txt, with their .h files beside them so that a file can be
# compiled with its own headers, fetched from Debian's archive through apt.
#
# usage: corpus/fetch.sh [OUTDIR [PACKAGE...]]
#        (default: build/corpus in the repository; named packages only, when
#        some are named: a quick slice)
#
# Prints the absolute path of every corpus .c file, one a line and sorted, on
# standard output (also kept in OUTDIR/files.txt). Progress and the packages
# that had to be skipped go to standard error (the skipped ones also to
# OUTDIR/skipped.txt). A package already extracted from its pinned tarball is
# not fetched again (one extracted before the headers were kept is). Needs
# root only when apt has no source entries yet.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
packages="$here/packages.txt"
out=${1:-"$here/../build/corpus"}
shift $(($# > 0 ? 1 : 0))
only=("$@")
mkdir -p "$out"
out=$(cd "$out" && pwd)
mirror_name=portun-corpus-src

say() { printf '%s\n' "$*" >&2; }

# Every pinned line of packages.txt: package version tarball sha256.
pinned_lines() {
  grep -v '^[[:space:]]*\(#\|$\)' "$packages" |
    awk -v names="${only[*]}" 'BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) want[list[i]] = 1 }
                               n == 0 || ($1 in want)'
}

first_package() { pinned_lines | awk '{ print $1; exit }'; }

have_source_index() {
  # grep reads to the end: with -q it could quit early and, under pipefail,
  # apt-cache's broken pipe would count as no source index.
  apt-cache showsrc "$(first_package)" 2>/dev/null | grep '^Package:' >/dev/null
}

# deb-src twins of the enabled deb entries of every deb822 .sources file.
mirror_deb822() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$(basename "$f")" != "$mirror_name.sources" ] || continue
    awk '
      function flush(  i) {
        if (n && types ~ /(^|[ \t])deb([ \t]|$)/ && types !~ /deb-src/ && tolower(enabled) != "no") {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) if (lines[i] !~ /^(Types|Enabled):/) print lines[i]
          print ""
        }
        n = 0; types = ""; enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      { lines[++n] = $0 }
      /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
      /^Enabled:/ { enabled = $2 }
      END { flush() }
    ' "$f"
  done
}

# deb-src twins of the one-line deb entries.
mirror_one_line() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] && [ "$(basename "$f")" != "$mirror_name.list" ] || continue
    sed -n 's/^\([[:space:]]*\)deb\([[:space:]]\)/\1deb-src\2/p' "$f"
  done
}

add_source_entries() {
  if [ "$(id -u)" -ne 0 ]; then
    say "apt has no source entries; run once as root so that they can be added"
    exit 1
  fi
  local d=/etc/apt/sources.list.d deb822 one_line
  deb822=$(mirror_deb822)
  one_line=$(mirror_one_line)
  if [ -z "$deb822$one_line" ]; then
    say "no enabled deb entries to mirror in /etc/apt"
    exit 1
  fi
  [ -z "$deb822" ] || printf '%s\n' "$deb822" >"$d/$mirror_name.sources"
  [ -z "$one_line" ] || printf '%s\n' "$one_line" >"$d/$mirror_name.list"
  say "added deb-src entries in $d/$mirror_name.*; running apt-get update"
  apt-get update -q >&2 </dev/null
}

# The archive version of PACKAGE to fetch: the pinned one when the archive has
# it, else one whose upstream tarball has the pinned checksum (a point release
# changes only the Debian revision). Empty when neither exists.
archive_version() {
  local package=$1 version=$2 sha=$3
  apt-cache showsrc "$package" 2>/dev/null | awk -v p="$package" -v v="$version" -v s="$sha" '
    /^Package:/ { pk = $2 }
    /^Version:/ { ver = $2; if (pk == p && ver == v) exact = 1 }
    /^Checksums-Sha256:/ { sums = 1; next }
    /^[^ ]/ { sums = 0 }
    sums && pk == p && $1 == s && !same { same = ver }
    END { if (exact) print v; else if (same) print same }
  '
}

# As root apt would fall back from its download user with a warning per file.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)

SKIPPED=()
skip() { SKIPPED+=("$1 $2: $3"); say "skipped $1 $2: $3"; }

# The members taken, as one pattern: tar fails on a pattern that matches
# nothing, and a package may have no .h file. A package's stamp holds its
# tarball's checksum and the pattern, so that a change of pattern extracts
# it again.
extracted='*.[ch]'
stamp_of() { printf '%s %s\n' "$1" "$extracted"; }

# Fetches and extracts one package; returns non-zero when it was skipped.
fetch_package() {
  local package=$1 version=$2 tarball=$3 sha=$4
  local dest="$out/$package" stamp="$out/$package/.pinned" use work
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(stamp_of "$sha")" ]; then
    return 0
  fi
  use=$(archive_version "$package" "$version" "$sha")
  if [ -z "$use" ]; then
    skip "$package" "$version" "source not in the archive"
    return 1
  fi
  work=$(mktemp -d "$out/.download.XXXXXX")
  say "fetching $package $use"
  if ! (cd "$work" && apt-get source --download-only -q -q "${sandbox[@]}" "$package=$use" >&2 </dev/null); then
    rm -rf "$work"
    skip "$package" "$version" "apt-get source failed"
    return 1
  fi
  if [ "$(sha256sum <"$work/$tarball" 2>/dev/null | awk '{ print $1 }')" != "$sha" ]; then
    rm -rf "$work"
    skip "$package" "$version" "$tarball missing or checksum differs"
    return 1
  fi
  rm -rf "$dest"
  mkdir -p "$dest"
  if ! tar -xf "$work/$tarball" -C "$dest" --no-same-owner --no-same-permissions \
       --wildcards "$extracted" 2>/dev/null; then
    rm -rf "$work" "$dest"
    skip "$package" "$version" "no .c or .h files could be extracted from $tarball"
    return 1
  fi
  rm -rf "$work"
  stamp_of "$sha" >"$stamp"
}

main() {
  have_source_index || add_source_entries
  if ! have_source_index; then
    say "apt still lists no sources for $(first_package)"
    exit 1
  fi
  local package version tarball sha kept=()
  while read -r package version tarball sha; do
    if fetch_package "$package" "$version" "$tarball" "$sha"; then
      kept+=("$out/$package")
    fi
  done < <(pinned_lines)
  ((${#kept[@]})) || { say "no package could be fetched"; exit 1; }
  find "${kept[@]}" -type f -name '*.c' | LC_ALL=C sort >"$out/files.txt"
  printf '%s\n' "${SKIPPED[@]}" | sed '/^$/d' >"$out/skipped.txt"
  if ((${#SKIPPED[@]})); then
    say "skipped ${#SKIPPED[@]} package(s), listed in $out/skipped.txt:"
    printf '  %s\n' "${SKIPPED[@]}" >&2
  fi
  say "$(wc -l <"$out/files.txt") files from ${#kept[@]} package(s) in $out"
  cat "$out/files.txt"
}

main
