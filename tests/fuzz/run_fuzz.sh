#!/usr/bin/env bash
# Builds the conversion fuzz target (preset "fuzz": clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and fuzzes for a while.
#
# usage: tests/fuzz/run_fuzz.sh SECONDS [WORKERS] [libFuzzer options...]
#
# The working corpus grows in build/fuzz/corpus from the seeds and the
# regression fixtures; crashers land in build/fuzz/crashes/. Minimise one
# with   build/fuzz/tests/fuzz/conversion_fuzzer -minimize_crash=1 \
#          -max_total_time=60 -exact_artifact_path=OUT CRASHER
# and add OUT to tests/fuzz/regressions/. Exits non-zero when a run failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:?usage: run_fuzz.sh SECONDS [WORKERS] [libFuzzer options...]}
workers=${2:-1}
shift $(($# < 2 ? $# : 2))
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null

work="$root/build/fuzz"
mkdir -p "$work/corpus" "$work/crashes"
# Every rule name of the standard tables, plus the text the converter keys on.
dict="$work/portunc.dict"
{
  perl -ne 'print "\"$1\"\n" while /^\s*[A-Z_]+\((?:COND_\w+,\s*)?"([^"\\]+)"/g' "$root/tables/kvrtmaps.c"
  printf '"%s"\n' '#include' '#if' '#ifdef' '#ifndef' '#else' '#elif' '#endif' '#define' \
    '/*' '*/' '//' '->' '.' ';' '{' '}' '*' '=' '[' ']' 'extern' 'return' '\x5c\x0a' '\x0d\x0a' '\x0d' '\x00' '(' ')' ',' '<' '>' '\x22' "'"
} >"$dict"

fuzzer="$work/tests/fuzz/conversion_fuzzer"
options=(-max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048
         -dict="$dict" -artifact_prefix="$work/crashes/" -print_final_stats=1)
if ((workers > 1)); then
  options+=(-fork="$workers")
fi
# Scratch files of every run go to memory when the machine has a tmpfs.
[ -n "${TMPDIR:-}" ] || [ ! -d /dev/shm ] || export TMPDIR=/dev/shm
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$fuzzer" "${options[@]}" "$@" "$work/corpus" "$root/tests/fuzz/seeds" "$root/tests/fuzz/regressions"
