#!/usr/bin/env bash
# Measurements as an operator makes them by hand: 7300drv in a real terminal
# talking to the simulated analyzer on a pseudo-terminal, in both dialects.
source "$(dirname "$0")/../support/e2e_lib.sh"

# One reading at 50 kHz from a 7300B at 9600 baud.
start_sim --baud 9600
start "KAVREN_COM1=$(cat sim.tty) '$BIN/7300drv' SINGLE 50 0 1 0 1"
wait_for "MEASUREMENT"
wait_for "50KHz"
screen | grep -q "Ω" || fail "no ohm sign in the reading"
keys Space
wait_for "[exited"
[ "$(stat -c %s _@KVN~#_)" = 24 ] || fail "exchange file holds $(stat -c %s _@KVN~#_) bytes, not one record"
[ "$(od -An -tu2 -N2 _@KVN~#_ | tr -d ' ')" = 50 ] || fail "record is not for 50 kHz"
grep -q "A150E" sim.log || fail "the analyzer was not asked for 50 kHz: $(cat -v sim.log)"
tmux kill-session -t "$SESSION"
stop_sim

# A three-frequency sweep from a 7300 at 2400 baud: the list goes in the
# exchange file as 16-bit kHz values, the readings come back in its place.
start_sim --baud 2400 --model 7300
printf '\005\000\144\000\364\001' > _@KVN~#_   # 5, 100, 500 kHz
start "KAVREN_COM1=$(cat sim.tty) '$BIN/7300drv' SWEEP _@KVN~#_ 0 3 0 0"
wait_for "500" 30
keys Space
wait_for "[exited" 30
[ "$(stat -c %s _@KVN~#_)" = 72 ] || fail "exchange file holds $(stat -c %s _@KVN~#_) bytes, not three records"
[ "$(od -An -tu2 -j48 -N2 _@KVN~#_ | tr -d ' ')" = 500 ] || fail "third record is not for 500 kHz"
pass
