#!/usr/bin/env bash
# make demo: imputil in this terminal, connected to the simulated analyzer.
# Runs in build/demo so the files it makes stay out of the source tree.
set -eu
BIN=$(cd "${1:-build/bin}" && pwd)
DEMO_DIR=${DEMO_DIR:-$(dirname "$BIN")/demo}
mkdir -p "$DEMO_DIR"
cd "$DEMO_DIR"
[ -f kavren.msg ] || cat > kavren.msg <<'MSG'
This is a demonstration of the Kavren 7300 PC software.
It is connected to a simulated analyzer, not to a subject.

Measurements made here are produced by a tissue model and
carry no clinical meaning.

Use the arrow keys and Enter, or the highlighted letters,
to choose menu items; ESC steps back.

Files of this demonstration are kept in this directory.
MSG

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
