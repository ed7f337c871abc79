#!/usr/bin/env bash
# make demo as a newcomer meets it: the keys its start-up text gives
# measure a simulated subject into KAVREN.DAT and fit it.
SRC=$(cd "$(dirname "$0")/../.." && pwd)
source "$SRC/tests/support/e2e_lib.sh"

# Menus and prompts drop the keys typed before they are ready: a key is sent
# a moment after the text it waited for has appeared.
keys() { sleep 0.15; tmux send-keys -t "$SESSION" "$@"; }

start "DEMO_DIR='$WORK/demo' bash '$SRC/scripts/demo.sh' '$BIN'"
wait_for "Measure: Data Collection, Log Spectrum"
keys Space
wait_for " Main Menu "
keys d
wait_for " Data Collection "
keys l
wait_for " Log Spectrum "
keys Enter
wait_for "(y/n)?"
keys y
wait_for "KAVREN.DAT"
keys Enter
wait_for "Default case number is: 0001"
keys Enter
wait_for "Use PgUp, PgDn to scroll the screen" 30
esc
wait_for "Default case number is: 0001"
esc
[ "$(wc -l < demo/KAVREN.DAT)" = 28 ] || fail "the demo's KAVREN.DAT holds $(wc -l < demo/KAVREN.DAT) lines"
esc
esc
wait_for " Main Menu "
keys m
wait_for "Modeling File Manager"
wait_for "KAVREN.DAT"
keys Down Enter
wait_for "Active File Name :"
keys a
# The list's text is on the screen a moment before the fit starts too: the
# fit is done when its line is in the result file.
for _ in $(seq 300); do
    grep -qs "^0001" demo/KAVREN.mod && break
    sleep 0.1
done
wait_for "Number of Data Sets in file :" 30
grep -q "^0001" demo/KAVREN.mod || fail "the demo's fit is not in KAVREN.mod: $(cat demo/KAVREN.mod)"
pass
