#!/usr/bin/env bash
# Data Collection with a 7300 at 2400 baud: every mode, saved and not, and the
# data file's bytes (tests/support/collect_e2e.sh); then an imputil without
# 7300drv beside it or on PATH.
SUPPORT=$(cd "$(dirname "$0")/../support" && pwd)
source "$SUPPORT/e2e_lib.sh"
source "$SUPPORT/collect_e2e.sh"

dialect 7300 2400 0 3

# Without 7300drv beside imputil or on PATH nothing is measured or saved.
mkdir solo
cp "$BIN/imputil" solo/
cp KAVREN.DAT before.DAT
to_collection "PATH=/usr/bin:/bin '$WORK/solo/imputil'"
keys i
save_to_existing 2
keys Enter
wait_for "Enter your Desired Frequency"
keys 50 Enter
wait_for "7300drv was not found in"
screen | grep -q "solo nor on PATH" || fail "the message does not name where the driver was looked for"
keys Space
wait_for "Default case number is:"
cmp -s KAVREN.DAT before.DAT || fail "KAVREN.DAT changed although nothing was measured"
pass
