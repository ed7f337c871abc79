#!/usr/bin/env bash
# The Cole plot of a sweep measured with an outlier: at the next case's
# prompt F2 opens the plot of the sweep just saved, the removed frequency is
# labelled on it, and ESC gives the prompt back as it was.
SUPPORT=$(cd "$(dirname "$0")/../support" && pwd)
source "$SUPPORT/e2e_lib.sh"
source "$SUPPORT/collect_e2e.sh"

settings 1 0
start_sim --baud 0 --model 7300B --outlier 50 --outlier-pct 10
to_collection "KAVREN_COM1=$(cat sim.tty) '$BIN/imputil'"
log_sweep_saved
wait_for "Default case number is:"
keys Enter
wait_for "Use PgUp, PgDn to scroll the screen" 60
esc
wait_for "Quality of the last sweep :" 60
wait_for "F2 Cole plot of the last sweep"
sleep 0.3
before=$(screen)
keys F2
wait_for "Cole plot : 0001"
for r in $(seq 1 19); do row "$r"; done | grep -q "50 kHz" || fail "the removed 50 kHz is not labelled"
row 23 | grep -q "Recf=" || fail "no legend: $(row 23)"
row 24 | grep -q "ESC return" || fail "no keys: $(row 24)"
esc
wait_for "Default case number is:"
sleep 0.3
[ "$(screen)" = "$before" ] || fail "the prompt's screen is not as it was: $(diff <(echo "$before") <(screen))"
pass
