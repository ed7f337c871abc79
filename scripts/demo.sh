#!/usr/bin/env bash
# make demo: imputil in this terminal, connected to the simulated analyzer.
# Runs in build/demo so the files it makes stay out of the source tree.
set -eu
BIN=$(cd "${1:-build/bin}" && pwd)
DEMO_DIR=${DEMO_DIR:-$(dirname "$BIN")/demo}
mkdir -p "$DEMO_DIR"
cd "$DEMO_DIR"
[ -f kavren.msg ] || cat > kavren.msg <<'MSG'
This is a demonstration of the Kavren 7300 PC software, connected
to a simulated analyzer: its readings come from a tissue model and
carry no clinical meaning.

To measure: Data Collection, Log Spectrum, the first table, Y to
save, Enter for KAVREN.DAT and Enter for case 0001; the readings
appear; ESC closes them, and ESC at the next case prompt ends.

Arrow keys and Enter or the highlighted letters choose; ESC steps
back. The files of this demonstration stay in this directory.
MSG
# An example coefficient set so that Complete Computation and Volume
# Estimation work at once. Its values are an example, not for clinical use.
[ -f coeff.dat ] || printf '170,150\r\n1500,1400\r\n1.36,1.38\r\n1.36,1.38\r\n' > coeff.dat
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
