#!/usr/bin/env bash
# A first run in a fresh directory: title and warning, the offer to create
# the missing configuration, Accept, the main menu, and the way out.
source "$(dirname "$0")/../support/e2e_lib.sh"

printf 'Line one of the warning\nLine two\n3\n4\n5\n6\n7\n8\n9\nLine ten\n' > kavren.msg
start "'$BIN/imputil'"

wait_for "KVS7300 System Utility, version 1.00c"
wait_for "WARNING"
wait_for "Line one of the warning"
wait_for "Line ten"
screen | grep -q "┌" || fail "no box characters on the screen"
# The title in bright yellow (not bold brown), the warning blinking red.
title=$(tmux capture-pane -e -p -t "$SESSION" | grep -F "KVS7300")
[[ $title == *93m*KVS7300* ]] || fail "title not in bright yellow: $(printf %q "$title")"
warn=$(tmux capture-pane -e -p -t "$SESSION" | grep -F "WARNING")
[[ $warn == *5m*WARNING* && $warn == *31m*WARNING* ]] || fail "WARNING not blinking red: $(printf %q "$warn")"
keys Space
wait_for "Program configuration doesn't exist."
wait_for "Would you like to create it?(y/n)"
keys y
wait_for "Communication Setup"
wait_for "7300B"
wait_for "19200"
keys a
wait_for "Main Menu"
for item in "Communication Setup" "Data Collection" "Data Modeling" "Volume Estimation" \
            "Complete Computation" "Printing" "Data File Manager" "Quit ( to DOS )"; do
    wait_for "$item" 2
done
[ -f KAVREN.CFG ] || fail "KAVREN.CFG was not written"
[ "$(od -An -tx1 KAVREN.CFG | tr -d ' \n')" = "01000000000000000100" ] ||
    fail "KAVREN.CFG holds $(od -An -tx1 KAVREN.CFG)"

keys q
wait_for "Do you really want to exit the program?(y/n)"
keys Escape
sleep 0.3
wait_for "Do you really want to exit the program?(y/n)"
keys y
wait_for "[exited 1]"
wait_for "Thanks for using Kavren Technologies software."
wait_for "Good bye!"
[ "$(tmux display -p -t "$SESSION" '#{alternate_on}')" = 0 ] || fail "terminal left in the program's screen"
pass
