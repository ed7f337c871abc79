# Helpers for the end-to-end runs: a program in a real terminal under tmux,
# driven with send-keys and read with capture-pane.
set -u
BIN=${1:?usage: $0 BIN_DIR}
BIN=$(cd "$BIN" && pwd)
SESSION="kv_e2e_$$"
# An 8.3 name: a long one would be seen through an alias, which shifts as
# other runs come and go beside it.
WORK=$(mktemp -d /tmp/kvXXXXXX)
# A private tmux server for this run, so that runs side by side (and a run
# started inside tmux) never meet each other's sessions: its own socket in
# its own directory, whatever TMUX says of the terminal it was started from.
export TMUX_TMPDIR="$WORK"
unset TMUX
tmux() { command tmux -L "kv_e2e_$$" "$@"; }
cd "$WORK"

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    tmux capture-pane -p -t "$SESSION" 2>/dev/null
    exit 1
}

# start_sim ARGS...: 7300sim on a new pseudo-terminal answering at the given
# settings; its tty's path in sim.tty, every byte it receives in sim.log.
# stop_sim ends it; the run's exit does too.
sim_pid=
start_sim() {
    rm -f sim.tty
    "$BIN/7300sim" --path-file sim.tty --log sim.log "$@" > sim.out 2>&1 &
    sim_pid=$!
    for _ in $(seq 50); do [ -s sim.tty ] && return 0; sleep 0.1; done
    fail "7300sim did not start: $(cat sim.out)"
}
stop_sim() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=; }

cleanup() {
    stop_sim
    tmux kill-server 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# start CMD...: runs the command in an 80x25 terminal in the work directory.
start() {
    tmux -f /dev/null new-session -d -s "$SESSION" -x 80 -y 25 \
        "cd '$WORK' && TERM=xterm-256color $*; echo '[exited '\$?']'; sleep 30" ||
        fail "tmux did not start"
}

screen() { tmux capture-pane -p -t "$SESSION" 2>/dev/null; }
# row N: screen row N (0-24).
row() { screen | sed -n "$(($1 + 1))p"; }

# pid_of NAME: the process NAME started in the pane.
pid_of() { pgrep -P "$(tmux display -p -t "$SESSION" "#{pane_pid}")" -x "$1"; }

keys() { tmux send-keys -t "$SESSION" "$@"; }
# ESC on its own: a key sent right after it would make an Alt combination.
esc() { keys Escape; sleep 0.4; }

# wait_for TEXT [SECONDS]: until the screen shows the text.
wait_for() {
    local text=$1 secs=${2:-10} i
    for ((i = 0; i < secs * 10; i++)); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "timed out waiting for: $text"
}

expect_no() { screen | grep -qF -- "$1" && fail "unexpected on screen: $1"; return 0; }

# ---- The worksheet against the simulated analyzer ----------------------------
# The settings of the worksheet's runs: the simulated 7300B reached through the
# link analyzer.tty (which a run may point at another simulator later) on COM1
# at 19200 baud, TAB between fields; and a coefficient set unless the run wrote
# its own.
worksheet_setup() {
    ln -sf "$(cat sim.tty)" analyzer.tty
    printf '\001\000\000\000\000\000\000\000\001\000' > KAVREN.CFG  # 7300B, COM1, 19200, TAB
    [ -e coeff.dat ] || printf '170,150\r\n1500,1400\r\n1.36,1.38\r\n1.36,1.38\r\n' > coeff.dat
}

# imputil on that analyzer, at the worksheet without FFM, a subject of 175 cm
# and 72 kg typed into the form by its fields' hot keys.
worksheet_subject() {
    start "KAVREN_COM1='$WORK/analyzer.tty' '$BIN/imputil'"
    wait_for "Press any key to continue..."
    keys Space
    wait_for " Main Menu "
    keys c
    wait_for "Compute FFM and %fat ?(y/n)"
    keys n
    wait_for " Complete Computation (Single case) "
    keys Tab h
    sleep 0.3
    keys 175 Enter
    keys w
    sleep 0.3
    keys 72 Enter
    wait_for "72.00"
}

pass() {
    echo "1 passed, 0 failed"
    exit 0
}
