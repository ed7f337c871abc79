#!/usr/bin/env bash
# Two cases of a saved log spectrum in a row: the first sweep's verdict
# stands under the next case's prompt, and none of it is left on the second
# sweep's screen.
SUPPORT=$(cd "$(dirname "$0")/../support" && pwd)
source "$SUPPORT/e2e_lib.sh"
source "$SUPPORT/collect_e2e.sh"

settings 1 0
start_sim --baud 0 --model 7300B
to_collection "KAVREN_COM1=$(cat sim.tty) '$BIN/imputil'"
log_sweep_saved
wait_for "Default case number is:"
keys Enter
wait_for "Use PgUp, PgDn to scroll the screen" 60
esc
wait_for "Quality of the last sweep :" 60
row 10 | grep -q "Quality of the last sweep : GOOD" || fail "no verdict under the prompt: $(row 10)"
keys 0002 Enter
wait_for "Use PgUp, PgDn to scroll the screen" 60
row 9 | grep -q "Case 0002" || fail "not the second case: $(row 9)"
screen | grep -q "Quality" && fail "the first case's verdict is left on the second's screen: $(row 10)"
row 10 | grep -qE "^ {13}as of" || fail "row 10 is not the sweep's date: $(row 10)"
esc
wait_for "Quality of the last sweep :" 60
pass
