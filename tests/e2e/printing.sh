#!/usr/bin/env bash
# Printing from the main menu: the print manager lists the files, prints the
# highlighted one to LPT1 (a file destination here) with a page label after
# every 58 lines, and the print-out is there as soon as it is complete.
source "$(dirname "$0")/../support/e2e_lib.sh"

for i in $(seq 1 70); do printf 'report line %d\r\n' "$i"; done > report.txt
start "KAVREN_LPT1='$WORK/lpt1.prn' '$BIN/imputil'"
wait_for "Press any key to continue..."
keys Space
wait_for "Would you like to create it?(y/n)"
keys n
wait_for "Main Menu"
keys p
wait_for "Print Manager"
wait_for "REPORT.TXT"
# After the two model store files that start-up leaves empty.
wait_for "7300.MOD"
keys Down Down p
wait_for "Print file REPORT.TXT"
wait_for "Are you sure?(y/n)"
keys y
for _ in $(seq 50); do [ -s lpt1.prn ] && tail -c 1 lpt1.prn | od -An -tx1 | grep -q 00 && break; sleep 0.1; done
# Handed over while imputil still runs: the whole print-out, ended by its NUL.
[ "$(tail -c 1 lpt1.prn | od -An -tx1 | tr -d ' ')" = 00 ] || fail "the print-out is not complete: $(od -c lpt1.prn | tail -3)"
[ "$(grep -c 'report line' lpt1.prn)" = 70 ] || fail "$(grep -c 'report line' lpt1.prn) lines printed"
grep -qF 'REPORT.TXT  - Pg 1' lpt1.prn || fail "no page label: $(od -c lpt1.prn | head)"
[ "$(tr -cd '\f' < lpt1.prn | wc -c)" = 1 ] || fail "not one form feed"
expect_no "Printer LPT1 failed"
keys Escape
wait_for "Main Menu"
keys q
wait_for "Do you really want to exit the program?(y/n)"
keys y
wait_for "[exited 1]"
pass
