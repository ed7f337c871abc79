#!/usr/bin/env bash
# The quality of a sweep on the worksheet: the simulated analyzer with a
# capacitance across its leads gives a CHECK with its reason, and the same
# subject measured again on a clean line a GOOD; both with the uncertainty
# the measurement gives the volumes.
source "$(dirname "$0")/../support/e2e_lib.sh"

keys() { sleep 0.15; tmux send-keys -t "$SESSION" "$@"; }

start_sim --baud 0 --stray-pf 150
worksheet_setup

worksheet_subject
keys a
wait_for " Log Spectrum "
keys r
wait_for "Quality : " 60
row 15 | grep -q "Quality : CHECK" || fail "no CHECK: $(row 15)"
row 16 | grep -qE "stray capacitance about 1[0-9]{2} pF: *║" || fail "not the stray's reason: $(row 16)"
row 17 | grep -qE "Ricf [0-9.]+ % low; shorten or *║" || fail "not Ricf's shift: $(row 17)"
row 18 | grep -qE "separate the leads *║" || fail "the stray's action is cut: $(row 18)"
row 15 | grep -qE "Predicted Vecf : [0-9]+\.[0-9]{2} +±[0-9]+\.[0-9]{2} +±\? " || fail "no Vecf with its uncertainty: $(row 15)"
row 16 | grep -qE "Predicted Vtbw : [0-9]+\.[0-9]{2} +±[0-9]+\.[0-9]{2} +±\? " || fail "no Vtbw with its uncertainty: $(row 16)"
row 20 | grep -q "(±?: equation error unknown)" || fail "the uncertainty's meaning is not said: $(row 20)"

# The leads put right: the next sweep is GOOD and says nothing more.
stop_sim
start_sim --baud 0
ln -sf "$(cat sim.tty)" analyzer.tty
keys a
wait_for " Log Spectrum "
keys r
wait_for "Quality : GOOD" 60
row 16 | grep -qE "±[0-9]+\.[0-9]{2} +±\? +║ *$" || fail "a reason beside GOOD: $(row 16)"
row 15 | grep -qE "Predicted Vecf : [0-9]+\.[0-9]{2} +±[0-9]+\.[0-9]{2} +±\? " || fail "no uncertainty: $(row 15)"
pass
