# Helpers for the end-to-end runs: a program in a real terminal under tmux,
# driven with send-keys and read with capture-pane.
set -u
BIN=${1:?usage: $0 BIN_DIR}
BIN=$(cd "$BIN" && pwd)
SESSION="kv_e2e_$$"
# An 8.3 name: a long one would be seen through an alias, which shifts as
# other runs come and go beside it.
WORK=$(mktemp -d /tmp/kvXXXXXX)
export TMUX_TMPDIR="$WORK"  # a private tmux server for this run
cd "$WORK"

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    tmux capture-pane -p -t "$SESSION" 2>/dev/null
    exit 1
}

cleanup() {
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

# pid_of NAME: the process NAME started in the pane.
pid_of() { pgrep -P "$(tmux display -p -t "$SESSION" "#{pane_pid}")" -x "$1"; }

keys() { tmux send-keys -t "$SESSION" "$@"; }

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

pass() {
    echo "1 passed, 0 failed"
    exit 0
}
