#!/usr/bin/env bash
# The terminal is left as it was found when imputil is ended by a signal,
# and a terminal smaller than 80x25 gets a notice until it is resized.
source "$(dirname "$0")/../support/e2e_lib.sh"

printf 'KAVREN\n' > kavren.msg
printf '\001\000\000\000\000\000\000\000\001\000' > KAVREN.CFG

# Too small: the notice, then the program once the window is large enough.
tmux -f /dev/null new-session -d -s "$SESSION" -x 60 -y 20 \
    "cd '$WORK' && TERM=xterm-256color '$BIN/imputil'; echo '[exited '\$?']'; sleep 30"
wait_for "The screen needs 80 columns by 25 rows."
tmux resize-window -t "$SESSION" -x 80 -y 25
wait_for "KVS7300 System Utility, version 1.00c"
wait_for "WARNING"

# SIGTERM while the program waits for a key.
kill -TERM "$(pid_of imputil)" || fail "no imputil process to signal"
wait_for "[exited"
[ "$(tmux display -p -t "$SESSION" '#{alternate_on}')" = 0 ] || fail "terminal left in the program's screen"
[ "$(tmux display -p -t "$SESSION" '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"

# Unknown options and a missing terminal are refused with a clear message.
"$BIN/imputil" --bogus 2> err.txt && fail "unknown option accepted"
grep -q "unknown option" err.txt || fail "no message for an unknown option"
"$BIN/imputil" < /dev/null > out.txt 2> err.txt && fail "ran without a terminal"
grep -q "needs a terminal" err.txt || fail "no message without a terminal"
"$BIN/imputil" --version | grep -q "imputil" || fail "--version"

# A terminal whose type cannot show the screen: what is wrong and a setting
# to try, status 2, and nothing drawn (no switch to the program's screen).
for prog in imputil portdiag; do
    for type in dumb vt999-unknown unset; do
        tmux kill-session -t "$SESSION" 2>/dev/null
        if [ "$type" = unset ]; then run="env -u TERM '$BIN/$prog'"; else run="TERM=$type '$BIN/$prog'"; fi
        tmux -f /dev/null new-session -d -s "$SESSION" -x 80 -y 25 \
            "cd '$WORK' && $run 2> err.txt; echo '[exited '\$?']'; sleep 30"
        wait_for "[exited 2]"
        case $type in
        dumb) said="TERM=dumb cannot move the cursor" ;;
        unset) said="TERM is not set" ;;
        *) said="TERM=$type is a terminal type this system does not know" ;;
        esac
        grep -q "^$prog: .*can't show its screen: $said; try TERM=xterm-256color (or TERM=linux on the text console)\$" err.txt ||
            fail "$prog with TERM $type: $(cat err.txt)"
        [ "$(screen | grep -cv '^ *$')" = 1 ] || fail "$prog with TERM $type drew: $(screen | head -3)"
    done
done
pass
