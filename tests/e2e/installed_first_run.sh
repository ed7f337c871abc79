#!/usr/bin/env bash
# The first run of an installed imputil, in a directory of its own: with no
# kavren.msg there, the example installed beside the programs is shown, and
# the run goes on to the offer of a configuration as from a build tree.
source "$(dirname "$0")/../support/e2e_lib.sh"

PREFIX="$WORK/prefix"
DESTDIR= cmake --install "$(dirname "$BIN")" --prefix "$PREFIX" > install.log 2>&1 ||
    fail "cmake --install failed: $(cat install.log)"
mkdir lab
cd lab
start "cd lab && '$PREFIX/bin/imputil'"
wait_for "KVS7300 System Utility, version 1.00c"
wait_for "This software measures impedance; it does not diagnose."
wait_for "text with your laboratory's notice."
keys Space
wait_for "Program configuration doesn't exist."
keys n
pass
