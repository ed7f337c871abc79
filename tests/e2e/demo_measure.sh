#!/usr/bin/env bash
# make demo as a newcomer meets it: the keys its start-up text gives
# measure a simulated subject into KAVREN.DAT.
SRC=$(cd "$(dirname "$0")/../.." && pwd)
source "$SRC/tests/support/e2e_lib.sh"

start "DEMO_DIR='$WORK/demo' bash '$SRC/scripts/demo.sh' '$BIN'"
wait_for "To measure: Data Collection, Log Spectrum"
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
pass
