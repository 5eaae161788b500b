#!/usr/bin/env bash
# Remakes the fixture logs from fixture-src/ and the bundled sample with the
# built portun, as a tree
# run lays them out, then writes the paths as if the tree lay at /fixture, so
# that the reports made from them do not depend on where they were made.
#   tests/report/make_fixture_logs.sh build/default/out
set -euo pipefail
bin="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here/fixture-src" "$work/src"
cp "$here/../../samples/sample.c" "$work/src/sample.c"
cd "$work"
while IFS= read -r -d '' file; do
  rel="${file#src/}"
  mkdir -p "out/$(dirname "$rel")" "logs/$(dirname "$rel")"
  "$bin/portun" -f -m "$work/src/$rel" "$work/out/$rel" "$work/logs/$rel.log" >/dev/null || true
done < <(find src -name '*.c' -print0 | sort -z)
cp "$here/history.txt" history.txt
"$bin/portun" -h history.txt -f -m src/sample.c single.c single.log >/dev/null
cases="$here/cases"
rm -rf "$cases/tree/logs"
mkdir -p "$cases/tree" "$cases/single-run"
cp -r logs "$cases/tree/logs"
# A log cut short in the converter's lines, as by a full disk or a kill.
head -c 1500 logs/sample.c.log >"$cases/tree/logs/sample-cut.c.log"
find "$cases/tree/logs" -type f -exec sed -i "s#$work#/fixture#g" {} +
sed "s#$work/##g" single.log >"$cases/single-run/single.log"
