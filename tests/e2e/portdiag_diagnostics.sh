#!/usr/bin/env bash
# portdiag's port information and cable search in a real terminal: COM1 names
# a device that does not exist, COM2 is the simulated analyzer's
# pseudo-terminal answering only at 9600 baud.
source "$(dirname "$0")/../support/e2e_lib.sh"

sim_pid=
stop_sim() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=; }
trap 'stop_sim; cleanup' EXIT

"$BIN/7300sim" --path-file sim.tty --log sim.log --baud 9600 > sim.out 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -s sim.tty ] && break; sleep 0.1; done
[ -s sim.tty ] || fail "7300sim did not start: $(cat sim.out)"
SIM_TTY=$(cat sim.tty)
found=$(stty -F "$SIM_TTY" -g) || fail "cannot read the simulator's line"

start "KAVREN_COM1='$WORK/no-such-tty' KAVREN_COM2=$SIM_TTY KAVREN_COM3=/dev/null KAVREN_COM4='$WORK/no-such-tty' '$BIN/portdiag'"
wait_for "RS232 Ports Diagnostic Utility, version 1.00a"
wait_for "Main Menu"

# The port screen: the pseudo-terminal's line as the simulator set it up,
# the others not installed, each with the device it stands for.
keys S
wait_for "COM Ports"
row() { screen | grep -F -- "$1"; }
row "Port Address" | grep -q "UNKNOWN           UNKNOWN  UNKNOWN" || fail "COM1, COM3 and COM4 are not UNKNOWN"
row "Baud Rate" | grep -q "Baud Rate                        9600 " || fail "COM2's rate is not 9600"
row "Parity" | grep -q "Parity                           None" || fail "COM2's parity"
row "Data Bits" | grep -q "Data Bits                           8 " || fail "COM2's data bits"
row "Stop Bits" | grep -q "Stop Bits                         1.0 " || fail "COM2's stop bits"
# A pseudo-terminal has no modem lines: it reads as a connected line.
row "Carrier Detect" | grep -q "(CD)               Yes " || fail "COM2's carrier detect"
row "Ring Indicator" | grep -q "(RI)                No " || fail "COM2's ring indicator"
row "Data Set Ready" | grep -q "(DSR)              Yes " || fail "COM2's data set ready"
row "Clear to Send" | grep -q "(CTS)               Yes " || fail "COM2's clear to send"
screen | grep -qF "COM1: ...$(echo "$WORK/no-such-tty" | tail -c 20)" || fail "COM1's device is not named"
screen | grep -qF "COM3: /dev/null" || fail "COM3's device (not a tty) is not named"
keys Space
sleep 0.3
screen | grep -q "COM Ports" || fail "a key other than Enter left the port screen"
keys Enter
sleep 0.3
expect_no "COM Ports"
[ "$(stty -F "$SIM_TTY" -g)" = "$found" ] || fail "looking at the ports changed COM2's settings"
wait_for "Serial Port Information"

# The cable search: COM1 has no device and fails at once; COM2 fails below
# the simulator's rate and passes at 9600.
keys C
wait_for "Press any key when ready..."
screen | grep -q "the Kavren 7300. Please assure that the RS232 cable is connected" || fail "no cable notice"
keys Space
wait_for "Found a connection at COM2:9600 ,N,8,1" 40
for r in "300  " "1200 " "2400 " "4800 " "9600 " "19200"; do
    screen | grep -qF "Try COM1 at $r baud   Fails." || fail "COM1 at $r was not reported as failing"
done
for r in "300  " "1200 " "2400 " "4800 "; do
    screen | grep -qF "Try COM2 at $r baud   Fails." || fail "COM2 at $r was not reported as failing"
done
screen | grep -qF "Try COM2 at 9600  baud   Passes." || fail "COM2 at 9600 was not reported as passing"
expect_no "COM3 at"
grep -q "A15E" sim.log || fail "the analyzer was not asked for a reading"
keys Space
sleep 0.3
expect_no "Try COM"
wait_for "Main Menu"

# The cable test leaves no port open: the simulator's line is free again.
pid=$(pid_of portdiag) || fail "portdiag is not running"
# The whole name: /dev/pts/1 is also the start of the terminal's own /dev/pts/13.
for fd in /proc/"$pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$SIM_TTY" ] && fail "the cable test left COM2 open"
done
[ "$(stty -F "$SIM_TTY" -g)" = "$found" ] || fail "the cable test left COM2 at other settings"

keys q
wait_for "[exited 0]"
pass
