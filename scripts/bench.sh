#!/usr/bin/env bash
# make bench: runs every benchmark program and prints its figures, then the
# batch command's fits per second on realistic spectra (scripts/make_spectra.py:
# noisy, and noisy with one set in three corrupted, 25 and 50 frequencies),
# on one core and on all of them, and, where a python3 with scipy is found,
# the same spectra through scipy.optimize.least_squares with the ratio.
# Figures only: nothing here passes or fails on time.
#   KV_IMPUTIL=other/imputil  measure another build (one without -j is run as is)
#   KV_BENCH_SETS=256         data sets per file
set -eu
BIN=$(cd "${1:-build/bin}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
found=0
for b in "$BIN"/bench_*; do
    [ -x "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b"
done
[ $found = 1 ] || echo "no benchmarks built (Google Benchmark missing?)"

IMPUTIL=${KV_IMPUTIL:-$BIN/imputil}
SETS=${KV_BENCH_SETS:-256}
PY=""
for p in python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null && "$p" -c "import scipy.optimize" 2>/dev/null; then PY=$p; break; fi
done
GEN=$(command -v python3 || echo /usr/bin/python3)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$GEN" "$HERE/make_spectra.py" bench "$WORK" "$SETS"
cd "$WORK"
cores=$(nproc 2>/dev/null || echo 1)
jobs_ok=1
"$IMPUTIL" model -j 1 NOISY25.DAT >/dev/null 2>&1 || jobs_ok=0
rm -f ./*.mod ./*.mdl

# Best of three wall-clock runs of the batch command, in fits per second.
fits_per_second() {
    local best=""
    for _ in 1 2 3; do
        rm -f ./*.mod ./*.mdl
        local t0 t1
        t0=$(date +%s.%N)
        "$IMPUTIL" model "$@" >/dev/null 2>&1 || true
        t1=$(date +%s.%N)
        best=$(echo "$t0 $t1 ${best:-0}" | awk '{d=$2-$1; if ($3 == 0 || d < $3) print d; else print $3}')
    done
    echo "$best" | awk -v n="$SETS" '{printf "%.1f", n / $1}'
}

echo "== imputil model: $SETS data sets per file, fits per second (best of 3)"
printf "%-14s %10s %10s" "spectra" "-j 1" "-j $cores"
[ -n "$PY" ] && printf " %14s %8s %8s" "least_squares" "ratio 1" "ratio $cores"
echo
for f in NOISY25 NOISY50 CORRUPT25 CORRUPT50; do
    if [ $jobs_ok = 1 ]; then
        one=$(fits_per_second -j 1 $f.DAT)
        all=$(fits_per_second -j "$cores" $f.DAT)
    else
        one=$(fits_per_second $f.DAT)
        all="-"
    fi
    printf "%-14s %10s %10s" "$f" "$one" "$all"
    if [ -n "$PY" ]; then
        lsq=$("$PY" "$HERE/bench_lsq.py" $f.DAT | awk '{print $2}')
        printf " %14s %8s %8s" "$lsq" \
            "$(awk -v a="$one" -v b="$lsq" 'BEGIN{printf "%.2fx", a / b}')" \
            "$(awk -v a="$all" -v b="$lsq" 'BEGIN{if (a == "-") print "-"; else printf "%.2fx", a / b}')"
    fi
    echo
done
[ -n "$PY" ] || echo "(no python3 with scipy: the least-squares comparison is left out)"

# Best of three wall-clock runs of any command, in seconds.
seconds() {
    local best=""
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        t1=$(date +%s.%N)
        best=$(echo "$t0 $t1 ${best:-0}" | awk '{d=$2-$1; if ($3 == 0 || d < $3) print d; else print $3}')
    done
    printf "%.2f" "$best"
}

if "$IMPUTIL" export --help >/dev/null 2>&1; then
    # The export and the report against the model command, at -j 1, 4 and 15.
    KV_BENCH_SETS=$SETS "$HERE/../bench/batch_timing.sh" "$BIN"
    # Leave-one-out over 256 subjects with all three criteria.
    printf '40.0,35.0\n100.0,90.0\n1.0,1.2\n1.5,1.4\n' > coeff.dat
    awk 'BEGIN { srand(5); for (i = 0; i < 256; i++) {
        g = i % 2; h = 155 + 35 * rand(); w = 50 + 45 * rand(); re = 450 + 300 * rand(); ri = 800 + 600 * rand();
        p = g ? 35 : 40; ve = ((h * h * sqrt(w) * p / 1025) ^ (2 / 3)) * re ^ (-2 / 3);
        printf "S%03d\t%d\t%.1f\t%.1f\t%.1f\t%.1f\t%.2f\t%.2f\t%.1f\n", i, g, h, w, re, ri,
               ve * (0.96 + 0.08 * rand()), ve * 1.75 * (0.96 + 0.08 * rand()), ve * 2.3 * (0.96 + 0.08 * rand()) } }' > LOO.TXT
    echo "== imputil volume --regress: 256 subjects, seconds (best of 3)"
    printf "%-14s %10s\n" "regression" "$(seconds "$IMPUTIL" volume LOO.TXT --regress)"
    printf "%-14s %10s\n" "--validate" "$(seconds "$IMPUTIL" volume LOO.TXT --regress --validate)"
fi
