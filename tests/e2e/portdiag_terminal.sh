#!/usr/bin/env bash
# portdiag's terminal emulator in a real terminal: text exchanged with the
# simulated analyzer, and with a shell at the far end of a pseudo-terminal
# pair; its settings file; the line's settings put back on every way out.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../support/e2e_lib.sh"

bg_pid=
stop_bg() { [ -n "$bg_pid" ] && kill "$bg_pid" 2>/dev/null; wait "$bg_pid" 2>/dev/null; bg_pid=; }
trap 'stop_bg; cleanup' EXIT

wait_file() {
    for _ in $(seq 50); do [ -s "$1" ] && return 0; sleep 0.1; done
    fail "$2 did not start"
}
status_line() { screen | sed -n 25p; }
settings() { od -An -tu1 KVNTERM.INI | tr -s ' ' | sed 's/^ //; s/ $//'; }

# ---- The analyzer: COM2 at 9600 baud with a line feed after each CR -----------
"$BIN/7300sim" --path-file sim.tty --log sim.log --baud 9600 > sim.out 2>&1 &
bg_pid=$!
wait_file sim.tty 7300sim
printf '\001\004\000\001\000\001\000' > KVNTERM.INI   # COM2 9600 8-1-N ANSI NONE LF no-echo
start "KAVREN_COM2=$(cat sim.tty) '$BIN/portdiag'"
wait_for "Main Menu"
keys T
wait_for "DCD=1"
status_line | grep -qF " COM2 │ 9600 8-1-N │ ANSI │ NONE │ LF │ no errors    │ CTS=1 DSR=1  RI=0 DCD=1" ||
    fail "status line: $(status_line)"
# The 7300B dialect ends each command with a line feed (Ctrl-J).
keys A15E C-j @ C-j
wait_for "5KHz"
screen | sed -n 1p | grep -Eq '^ *5KHz +[0-9.]+Z +[0-9.]+R +-?[0-9.]+X +-?[0-9.]+P *$' ||
    fail "the reading is not shown as it came: $(screen | sed -n 1p)"
keys @ C-j
for _ in $(seq 50); do [ "$(screen | grep -c 5KHz)" = 2 ] && break; sleep 0.1; done
screen | sed -n 2p | grep -q "^ *5KHz" || fail "the second reading did not start a row of its own"
grep -q "A15E" sim.log || fail "typed text did not reach the analyzer"
# Alt-N: no line feed after CR from now on; Alt-B twice: 4800 then 2400.
keys M-n M-b M-b
sleep 0.3
status_line | grep -qF " COM2 │ 2400 8-1-N │ ANSI │ NONE │    │" || fail "after Alt-N, Alt-B, Alt-B: $(status_line)"
keys M-x
wait_for "Main Menu"
expect_no "CTS="
screen | grep -q "RS232 Ports Diagnostic Utility" || fail "the screen was not restored after the terminal"
[ "$(stat -c %s KVNTERM.INI)" = 7 ] || fail "KVNTERM.INI holds $(stat -c %s KVNTERM.INI) bytes"
[ "$(settings)" = "1 6 0 1 0 0 0" ] || fail "KVNTERM.INI holds $(settings)"
keys q
wait_for "[exited 0]"
tmux kill-session -t "$SESSION"
stop_bg

# ---- A shell at the far end of a pseudo-terminal pair, default settings ------
rm -f KVNTERM.INI
python3 "$HERE/../support/pty_shell.py" shell.tty &
bg_pid=$!
wait_file shell.tty "the shell's line"
LINE=$(cat shell.tty)
found=$(stty -F "$LINE" speed) || fail "cannot read the line's settings"
start "KAVREN_COM1=$LINE '$BIN/portdiag'"
wait_for "Main Menu"
keys T
wait_for "DCD=1"
status_line | grep -qF " COM1 │19200 8-1-N │ ANSI │ NONE │    │ no errors    │" || fail "defaults: $(status_line)"
[ "$(stty -F "$LINE" speed)" = 19200 ] || fail "the terminal did not set the line to 19200"
keys Enter
wait_for 'kvsh$'
keys "echo hello from the far end" Enter
wait_for "hello from the far end" 5
screen | grep -qx "hello from the far end *" || fail "the shell's output is not on a row of its own"
# Sequences the terminal does not know (bracketed paste, a window title) are
# dropped whole; byte 0xEA is the ohm sign of code page 437.
keys "printf '\\033[?2004h\\033]0;title\\007\\352ok\\033[1;31mred\\033[0m\\n'" Enter
wait_for "Ωokred" 5
screen | grep -qx "Ωokred *" || fail "escape sequences left text behind: $(screen | grep okred)"
# Bold red is the bright red of the PC (light red), drawn as the terminal's bright red.
tmux capture-pane -p -e -t "$SESSION" | grep -F "Ωok" | grep -q "91mred" || fail "red text is not shown in bright red: $(tmux capture-pane -p -e -t "$SESSION" | grep -F "Ωok" | od -c | head -5)"
# Cursor addressing and clearing from a program on the far end.
keys "clear; printf '\\033[5;10HX\\033[3;1Htop\\033[25;1Hlow'; sleep 2" Enter
wait_for "top" 5
[ "$(screen | sed -n 5p)" = "         X" ] || [ "$(screen | sed -n 5p | sed 's/ *$//')" = "         X" ] ||
    fail "ESC [ 5 ; 10 H did not put X at row 5, column 10: '$(screen | sed -n 5p)'"
screen | sed -n 3p | grep -q "^top" || fail "ESC [ 3 ; 1 H did not go to row 3"
screen | sed -n 24p | grep -q "^low" || fail "a row beyond the text area did not stop at row 24"
status_line | grep -qF "│ no errors    │" || fail "clearing the screen took the status line: $(status_line)"
# A pseudo-terminal frames 8-1-N whatever it is asked: 7-1-E is told as refused.
keys M-m
wait_for "7-1-E refused" 5
keys M-m
wait_for "8-1-N │ ANSI │ NONE │    │ no errors" 5
keys M-x
wait_for "Main Menu"
[ "$(stty -F "$LINE" speed)" = "$found" ] || fail "Alt-X left the line at $(stty -F "$LINE" speed), not $found"
[ "$(settings)" = "0 3 0 1 0 0 0" ] || fail "default KVNTERM.INI holds $(settings)"

# A terminal ended by a signal puts the line back too.
keys T
wait_for "DCD=1"
[ "$(stty -F "$LINE" speed)" = 19200 ] || fail "the second start did not set 19200"
kill -TERM "$(pid_of portdiag)"
wait_for "[exited"
[ "$(stty -F "$LINE" speed)" = "$found" ] || fail "SIGTERM left the line at $(stty -F "$LINE" speed), not $found"
pass
