#!/usr/bin/env bash
# Runs the fuzz targets of a `make fuzz` build: fuzz.sh BUILD SECONDS PARALLEL [TARGET...]
# Each target starts from its saved inputs in fuzz/corpus/<target>/ and keeps
# what it finds in BUILD/fuzz-corpus/<target>/; an input that crashes or hangs
# a target lands in BUILD/fuzz-artifacts/<target>/ and belongs, once fixed, in
# fuzz/corpus/<target>/. A summary line per target ends the run.
set -uo pipefail
build=$(cd "$1" && pwd) seconds=$2 parallel=$3
shift 3
src=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/bin/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
run_one() {
  local t=$1 log="$build/fuzz-logs/$1.log"
  mkdir -p "$build/fuzz-corpus/$t" "$build/fuzz-artifacts/$t" "$build/fuzz-logs"
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t/" \
    "$build/fuzz-corpus/$t" "$src/fuzz/corpus/$t" >"$log" 2>&1
  local rc=$?
  local execs cov
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  printf '%-14s %s  executions %s  coverage %s edges  findings %s\n' "$t" \
    "$([ $rc -eq 0 ] && echo ok || echo FAILED)" "${execs:-?}" "${cov:-?}" \
    "$(ls "$build/fuzz-artifacts/$t" | wc -l)"
  return $rc
}
status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
