#!/usr/bin/env bash
# make bench: runs every benchmark program and prints its figures.
set -eu
BIN=$(cd "${1:-build/bin}" && pwd)
found=0
for b in "$BIN"/bench_*; do
    [ -x "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b"
done
[ $found = 1 ] || echo "no benchmarks built (Google Benchmark missing?)"
