#!/usr/bin/env bash
# One subject measured twice through the worksheet against the simulated
# analyzer, its Recf lower the second time (fluid removed): the row under the
# fields says what changed since the first analysis and that it is beyond its
# LSC; the analyses are kept in KAVREN.HIS.
source "$(dirname "$0")/../support/e2e_lib.sh"

keys() { sleep 0.15; tmux send-keys -t "$SESSION" "$@"; }

start_sim --baud 0 --recf 600
worksheet_setup

worksheet_subject
keys a
wait_for " Log Spectrum "
keys r
wait_for "Quality : " 60
row 20 | grep -qE "PhA50 [0-9]+\.[0-9]{2}° +R0/R∞ [0-9]+\.[0-9]{2} +Vecf/Vtbw 0\.[0-9]{3}" || fail "no indices: $(row 20)"
row 22 | grep -q "since" && fail "a change before there was an earlier analysis: $(row 22)"

stop_sim
start_sim --baud 0 --recf 540
ln -sf "$(cat sim.tty)" analyzer.tty
keys a
wait_for " Log Spectrum "
keys r
wait_for "since 20" 60
row 22 | grep -qE "since [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}: V(ecf|tbw) \+[0-9]+\.[0-9] L, beyond its LSC [0-9]+\.[0-9] L" ||
    fail "no change beyond its LSC: $(row 22)"
row 21 | grep -q "Start Analyzing    Save    Quit     Show(modeling data)" || fail "the fields moved: $(row 21)"
[ "$(grep -c . KAVREN.HIS)" = 2 ] || fail "KAVREN.HIS does not hold both analyses: $(cat KAVREN.HIS)"
pass
