#!/usr/bin/env bash
# A capacitance of 100 pF across the leads, swept only to 500 kHz (the 25
# frequencies from 5 kHz), where it bends the arc less than at 1 MHz: the
# worksheet still says CHECK and names the capacitance it estimated.
source "$(dirname "$0")/../support/e2e_lib.sh"

keys() { sleep 0.15; tmux send-keys -t "$SESSION" "$@"; }

start_sim --baud 0 --stray-pf 100
worksheet_setup

worksheet_subject
keys a
wait_for " 25 Frequencies from 5KHz to 500KHz"
keys r  # its hot key
wait_for "Quality : " 60
row 15 | grep -q "Quality : CHECK" || fail "no CHECK: $(row 15)"
pf=$(row 16 | grep -oE "stray capacitance about [0-9]+ pF" | grep -oE "[0-9]+") ||
    fail "not the stray's reason: $(row 16)"
# The estimate's accuracy is the quality tests' to hold; here only that it is
# the capacitance across the leads and not another order of size.
[ "$pf" -ge 50 ] && [ "$pf" -le 200 ] || fail "the capacitance is not about 100 pF: $(row 16)"
# The list the analyzer was given ended at 500 kHz.
grep -qx "500E" sim.log && ! grep -q "^1000E" sim.log || fail "not a sweep to 500 kHz: $(tail -c 200 sim.log)"
pass
