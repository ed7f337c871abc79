#!/usr/bin/env bash
# make demo: imputil in this terminal, connected to the simulated analyzer.
# Runs in build/demo so the files it makes stay out of the source tree.
set -eu
BIN=$(cd "${1:-build/bin}" && pwd)
DEMO_DIR=${DEMO_DIR:-$(dirname "$BIN")/demo}
mkdir -p "$DEMO_DIR"
cd "$DEMO_DIR"
[ -f kavren.msg ] || cat > kavren.msg <<'MSG'
A demonstration with a simulated analyzer: its readings come from
a tissue model, and coeff.dat here is an example coefficient set;
neither has any clinical meaning.

Measure: Data Collection, Log Spectrum, first table, Y, Enter,
Enter; ESC closes the readings, ESC again ends.
Fit: Data Modeling, Down to KAVREN.DAT, Enter, then A.
Complete Computation does both and the volumes for one subject.

Arrows and Enter or the highlighted letters choose; ESC goes back.
MSG
# An example coefficient set so that Complete Computation and Volume
# Estimation work at once. Its values are an example, not for clinical use;
# they pass the regression's plausibility checks (each pICF 2-6 times its pECF,
# the female values within 20 % of the male). The example of earlier demos,
# whose pICF failed them, is replaced; a file of the operator's own is kept.
example='170,150\r\n750,660\r\n1.36,1.38\r\n1.36,1.38\r\n'
earlier='170,150\r\n1500,1400\r\n1.36,1.38\r\n1.36,1.38\r\n'
if [ ! -f coeff.dat ] || printf "$earlier" | cmp -s - coeff.dat; then
    printf "$example" > coeff.dat
fi
# Settings for the simulated 7300B on COM1 at 19200 baud, TAB-delimited
# data files (model, port, baud, printer, delimiter as 16-bit words).
[ -f KAVREN.CFG ] || printf '\001\000\000\000\000\000\000\000\001\000' > KAVREN.CFG

sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; true; }
trap cleanup EXIT
if "$BIN/7300sim" --help >/dev/null 2>&1; then
    "$BIN/7300sim" --baud 0 --path-file sim.tty > sim.log 2>&1 &
    sim_pid=$!
    for _ in $(seq 50); do [ -s sim.tty ] && break; sleep 0.1; done
    if [ -s sim.tty ]; then
        export KAVREN_COM1=$(cat sim.tty)
        export KAVREN_COM2=$KAVREN_COM1
    else
        echo "the simulated analyzer did not start; see $DEMO_DIR/sim.log" >&2
    fi
fi
"$BIN/imputil" || true
