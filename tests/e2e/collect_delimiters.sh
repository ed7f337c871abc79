#!/usr/bin/env bash
# Three subjects measured into one KAVREN.DAT, each with another delimiter of
# Communication Setup (blank, comma, TAB), then modelled: every set is read
# and fitted under its own name, by `imputil model` and in Data Modeling.
SUPPORT=$(cd "$(dirname "$0")/../support" && pwd)
source "$SUPPORT/e2e_lib.sh"
source "$SUPPORT/collect_e2e.sh"

# The settings file of the 7300B at 19200 baud with the delimiter given
# (0 blank, 1 TAB, 2 comma).
settings_with() { printf "\\001\\000\\000\\000\\000\\000\\000\\000\\$(printf %03o "$1")\\000" > KAVREN.CFG; }

start_sim --baud 0 --model 7300B
for subject in "SUBJ_A 0" "SUBJ_B 2" "SUBJ_C 1"; do
    set -- $subject
    settings_with "$2"
    tmux kill-session -t "$SESSION" 2>/dev/null
    to_collection "KAVREN_COM1=$(cat sim.tty) '$BIN/imputil'"
    log_sweep_saved
    if [ "$1" != SUBJ_A ]; then
        wait_for "already exists"
        keys 1
    fi
    wait_for "Default case number is:"
    keys "$1" Enter
    wait_for "Use PgUp, PgDn to scroll the screen" 60
    esc
    wait_for "Quality of the last sweep :" 60
    esc
    wait_for " Log Spectrum "
done
grep -q $'^5 ,' KAVREN.DAT || fail "no comma-delimited line in KAVREN.DAT: $(cat -A KAVREN.DAT | head -40)"
grep -qP '^5 \t' KAVREN.DAT || fail "no TAB-delimited line in KAVREN.DAT"

mkdir batch
cp KAVREN.DAT batch/
(cd batch && "$BIN/imputil" model KAVREN.DAT > model.out 2> model.err) || fail "imputil model failed: $(cat batch/model.err)"
[ "$(cut -f1 batch/KAVREN.mod | tr -d '\r' | tr '\n' ' ')" = "SUBJ_A SUBJ_B SUBJ_C " ] ||
    fail "the sets are not the three subjects: $(cat batch/KAVREN.mod)"
[ ! -s batch/model.err ] || fail "messages of a file that reads whole: $(cat batch/model.err)"

# Data Modeling lists the three and fits them all (KAVREN.DAT is the first
# file of the list).
tmux kill-session -t "$SESSION" 2>/dev/null
start "'$BIN/imputil'"
wait_for "Press any key to continue..."
keys Space
wait_for " Main Menu "
keys m
wait_for "Modeling File Manager"
wait_for "KAVREN.DAT"
keys Enter
wait_for "Number of Data Sets in file :   3"
screen | grep -q "SUBJ_B" || fail "SUBJ_B is not listed"
keys a
for _ in $(seq 100); do [ -s KAVREN.mod ] && [ "$(wc -l < KAVREN.mod)" = 3 ] && break; sleep 0.1; done
[ "$(cut -f1 KAVREN.mod | tr -d '\r' | tr '\n' ' ')" = "SUBJ_A SUBJ_B SUBJ_C " ] ||
    fail "Data Modeling did not fit the three: $(cat KAVREN.mod)"
pass
