#!/usr/bin/env bash
# The complete computation under a terminal: one subject entered, swept by
# the simulated analyzer through 7300drv, fitted and estimated on the
# worksheet; the work files after each step; the case spreadsheet's bytes;
# and a sweep that brings nothing back leaves no numbers behind.
source "$(dirname "$0")/../support/e2e_lib.sh"

# Menus and prompts drop the keys typed before they are ready: a key is sent
# a moment after the text it waited for has appeared.
keys() { sleep 0.15; tmux send-keys -t "$SESSION" "$@"; }

size() { stat -c %s "$1" 2>/dev/null || echo missing; }

# A link the simulator can be swapped behind while imputil runs.
start_sim --baud 0 --recf 620 --ricf 1350
worksheet_setup

start "KAVREN_COM1='$WORK/analyzer.tty' '$BIN/imputil'"
wait_for "Press any key to continue..."
keys Space
wait_for " Main Menu "
keys c
wait_for "Compute FFM and %fat ?(y/n)"
keys y
wait_for "Computation of FFM and %fat assumes"
keys Space
wait_for " Complete Computation (Single case) "
# Case is current: what is typed there is the identifier.
keys "SUBJ 1" Enter
keys h
sleep 0.3
keys 175 Enter
keys w
sleep 0.3
keys 72 Enter
wait_for "72.00"
keys a
wait_for " Log Spectrum "
keys r
wait_for "Recf : 6" 60
row 8 | grep -q "SUBJ 1" || fail "the identifier is gone"
recf=$(row 13 | sed 's/.*Recf : \([0-9.]*\).*/\1/')
awk -v r="$recf" 'BEGIN { exit !(r > 600 && r < 640) }' || fail "Recf $recf is far from 620"
row 15 | grep -qE "Predicted Vecf : [0-9]+\.[0-9]{2}" || fail "no Vecf: $(row 15)"
row 19 | grep -qE "Percent Fat : [0-9]+\.[0-9]{2} %" || fail "no percent fat: $(row 19)"
# The work files after an analysis: the sweep and the input line emptied,
# one summary line of the fit, the estimation's output.
[ "$(size 7300.DAT)" = 0 ] && [ "$(size 7300.TMP)" = 0 ] || fail "7300.DAT or 7300.TMP not emptied"
[ "$(wc -l < 7300.mod)" = 1 ] || fail "7300.mod holds $(wc -l < 7300.mod) lines"
[ -s 7300.mdl ] && [ -s 7300.OUT ] || fail "no fit report or estimation output"

# Show: the fit's Cole plot over the worksheet, then ESC to the fit panel.
keys o
wait_for "Cole plot : "
esc
wait_for "Fit Status :"
row 9 | grep -q "Recf= *6[0-9][0-9]\.[0-9]" || fail "no Recf in the fit panel: $(row 9)"

# The same identifier analysed again keeps one case.
keys a
wait_for " Log Spectrum "
keys r
sleep 1
wait_for "Recf : 6" 60
[ "$(wc -l < 7300.mod)" = 2 ] || fail "the second analysis was not fitted"

# The case list saved: one line for the one case, identifier quoted.
keys s
wait_for "Case Number   Gender   Height   Weight   Fit Status   Recf   Ricf"
row 4 | grep -q "SUBJ 1" || fail "the case is not listed"
row 6 | grep -q "SUBJ 1" && fail "the case is listed twice"
keys a
wait_for "The present output data file is named"
keys Enter
sleep 1
esc
wait_for " Complete Computation (Single case) "
[ "$(wc -l < KAVREN.VOL)" = 1 ] || fail "KAVREN.VOL holds $(wc -l < KAVREN.VOL) lines"
grep -qP '^"SUBJ 1"\t  0\t175\.0\t 72\.0\t 6[0-9]{2}\.[0-9]\t *[0-9]+\.[0-9]\t *[0-9]+\.[0-9]{2}\t *[0-9]+\.[0-9]{2}\t *[0-9]+\.[0-9]\t 0\.00\t  0\.00\t  0\.0\t *-?[0-9]+\.[0-9]\t *-?[0-9]+\.[0-9]\r$' KAVREN.VOL ||
    fail "KAVREN.VOL line: $(cat -A KAVREN.VOL)"

# The next subject: once its identifier is typed, nothing of the last
# measurement is shown until it is analysed in turn.
keys c
sleep 0.3
keys "SUBJ 2" Enter
wait_for "SUBJ 2"
row 13 | grep -q "Recf : 0.00 " || fail "the last subject's Recf is shown: $(row 13)"
row 15 | grep -q "Quality" && fail "the last subject's quality is shown: $(row 15)"
row 9 | grep -q "Recf=" && fail "the last subject's fit panel is shown: $(row 9)"
row 14 | grep -q "Fit Status : Not Available" || fail "no empty fit panel: $(row 14)"
keys a
wait_for " Log Spectrum "
keys r
wait_for "Quality : " 60
row 13 | grep -qE "Recf : 6[0-9]{2}\.[0-9]{2}" || fail "the second subject has no Recf: $(row 13)"
row 9 | grep -q "Recf= *6[0-9][0-9]\.[0-9]" || fail "no fit panel for the second subject: $(row 9)"

# An analyzer that stays silent: the driver is ended while it waits, as its
# time-out would end it; the worksheet keeps no number of the last subject.
stop_sim
start_sim --baud 0 --silent-from 1
ln -sf "$(cat sim.tty)" analyzer.tty
keys a
wait_for " Log Spectrum "
keys r
sleep 2
drv=$(pgrep -x 7300drv -P "$(pgrep -x imputil -P "$(tmux display -p -t "$SESSION" '#{pane_pid}')")")
[ -n "$drv" ] || fail "7300drv is not running"
kill "$drv"
wait_for "7300drv left no readings: nothing was measured." 20
keys Space
wait_for " Complete Computation (Single case) "
row 13 | grep -q "Recf : *[0-9]" && fail "a Recf is still shown: $(row 13)"
row 15 | grep -q "Vecf : *[0-9]" && fail "a Vecf is still shown: $(row 15)"
[ "$(size 7300.DAT)" = 0 ] || fail "7300.DAT holds $(size 7300.DAT) bytes"
[ "$(wc -l < 7300.mod)" = 3 ] || fail "a fit was made of nothing"
pass
