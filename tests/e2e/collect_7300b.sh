#!/usr/bin/env bash
# Data Collection with a 7300B at 19200 baud: every mode, saved and not, and
# the data file's bytes (tests/support/collect_e2e.sh).
SUPPORT=$(cd "$(dirname "$0")/../support" && pwd)
source "$SUPPORT/e2e_lib.sh"
source "$SUPPORT/collect_e2e.sh"

dialect 7300B 19200 1 0
pass
