#!/usr/bin/env bash
# The batch commands that fit a whole file, timed side by side: the wall time
# of "imputil model", "imputil export" and "imputil report" with -j 1, 4 and
# 15 on generated files of 256 sets (scripts/make_spectra.py: noisy, and noisy
# with one set in three corrupted, 50 frequencies) and on the four files of
# the golden corpus (tests/model/golden, one run after the other for the
# commands that take one file), best of three runs, and
# the ratios export/model and report/model. The export and the report fit as
# the model command does and assess each fit besides: their ratio is what
# that assessment costs on top of the fits. Figures only: nothing here passes
# or fails on time.
#   bench/batch_timing.sh [BIN]   BIN: the folder of imputil (build/bin)
#   KV_BENCH_SETS=256             data sets per file
#   KV_BENCH_JOBS="1 4 15"        the -j values
set -eu
BIN=$(cd "${1:-build/bin}" && pwd)
HERE=$(cd "$(dirname "$0")/.." && pwd)
IMPUTIL=$BIN/imputil
SETS=${KV_BENCH_SETS:-256}
JOBS=${KV_BENCH_JOBS:-"1 4 15"}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$HERE/scripts/make_spectra.py" bench "$WORK" "$SETS"
cp "$HERE"/tests/model/golden/*.DAT "$WORK"
cd "$WORK"
GOLDEN="CLEAN.DAT LARGE.DAT LOWEND.DAT NOISY.DAT"

# Best of three wall-clock runs, in seconds; the result files of the model
# command are removed before each run so that every run appends to nothing.
seconds() {
    local best=""
    for _ in 1 2 3; do
        rm -f ./*.mod ./*.mdl ./*.html ./*.csv
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        t1=$(date +%s.%N)
        best=$(echo "$t0 $t1 ${best:-0}" | awk '{d=$2-$1; if ($3 == 0 || d < $3) print d; else print $3}')
    done
    printf "%.3f" "$best"
}

echo "== imputil model, export and report: seconds (best of 3); NOISY50 and CORRUPT50 of $SETS sets each"
printf "%-10s %4s %9s %9s %9s %14s %14s\n" "spectra" "-j" "model" "export" "report" "export/model" "report/model"
# Each command on the files of $1, one after the other where it takes one.
one_by_one() {
    local cmd=$1 j=$2 files=$3
    sh -c "for f in $files; do '$IMPUTIL' $cmd -j $j \$f; done"
}
for f in NOISY50 CORRUPT50 golden; do
    files=$f.DAT
    [ $f = golden ] && files=$GOLDEN
    for j in $JOBS; do
        m=$(seconds one_by_one model "$j" "$files")
        e=$(seconds "$IMPUTIL" export -j "$j" -o out.csv $files)
        r=$(seconds one_by_one report "$j" "$files")
        printf "%-10s %4s %9s %9s %9s %14s %14s\n" "$f" "$j" "$m" "$e" "$r" \
            "$(awk -v a="$e" -v b="$m" 'BEGIN{printf "%.2f", a / b}')" \
            "$(awk -v a="$r" -v b="$m" 'BEGIN{printf "%.2f", a / b}')"
    done
done
