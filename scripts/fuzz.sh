#!/usr/bin/env bash
# Runs one fuzz target of the sanitizer build (build-asan, see scripts/test.sh).
#   scripts/fuzz.sh TARGET SECONDS [WORKERS]   long run: the corpus grows in
#       fuzz/work/TARGET/corpus (seeded from fuzz/corpus/TARGET), crashes are kept in
#       fuzz/work/TARGET/crashes; prints executions and edges covered at the end.
#   scripts/fuzz.sh --runs N BINARY SEEDS      bounded run over a scratch copy of SEEDS
#       (what ctest runs); exit status non-zero on a crash or a sanitizer report.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
opts=(-timeout=30 -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${PDFT_FUZZ_LSAN_OPTIONS:-suppressions=$here/fuzz/lsan.supp:print_suppressions=0}

if [ "${1:-}" = "--runs" ]; then
  runs=$2 bin=$3 seeds=$4
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/corpus"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/corpus/"
  exec "$bin" "${opts[@]}" -runs="$runs" -seed=1 -artifact_prefix="$work/" "$work/corpus"
fi

target=${1:?usage: scripts/fuzz.sh TARGET SECONDS [WORKERS]}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS [WORKERS]}
workers=${3:-4}
build=${BUILD_DIR:-$here/build-asan}
bin=$build/bin/fuzz_${target}_libfuzzer
[ -x "$bin" ] || { echo "fuzz.sh: $bin is not built (bash scripts/test.sh builds it)" >&2; exit 1; }
work=$here/fuzz/work/$target
mkdir -p "$work/corpus" "$work/crashes" "$work/logs"
[ -d "$here/fuzz/corpus/$target" ] && cp -rn "$here/fuzz/corpus/$target"/. "$work/corpus/"
cd "$work/logs"
status=0
"$bin" "${opts[@]}" -max_total_time="$seconds" -jobs="$workers" -workers="$workers" \
  -artifact_prefix="$work/crashes/" "$work/corpus" >/dev/null 2>&1 || status=$?
# libFuzzer's own summary of each worker: executions and coverage.
execs=0
for log in fuzz-*.log; do
  n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  execs=$((execs + ${n:-0}))
done
cov=$(grep -ho 'cov: [0-9]*' fuzz-*.log | awk '{print $2}' | sort -n | tail -1)
echo "$target: $execs executions, $cov edges covered, $(ls "$work/crashes" | wc -l) crash files in $work/crashes"
exit $status
