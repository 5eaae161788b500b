#!/usr/bin/env bash
# Builds PORTUN and runs the whole pipeline over the bundled sample; prints
# where the results are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# The build's progress shows; a first build takes a minute.
cmake --workflow --preset default
work="$root/build/sample"
mkdir -p "$work"
rm -f "$work/sample_nt.c" "$work/sample.log"
status=0
(cd "$work" && "$root/build/default/out/portun" "$root/samples/sample.c" sample_nt.c sample.log) || status=$?
echo "converted source: $work/sample_nt.c"
echo "log:              $work/sample.log"
exit $status
