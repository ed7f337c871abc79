# Data Collection as the operator uses it, for the end-to-end runs of both
# dialects (tests/e2e/collect_7300b.sh, collect_7300.sh): imputil in a
# terminal, 7300drv started for each measurement, the simulated analyzer on a
# pseudo-terminal. Checks the screens and the data file's bytes. Sourced after
# e2e_lib.sh.

# Menus and prompts drop the keys typed before they are ready: a key is sent
# a moment after the text it waited for has appeared.
keys() { sleep 0.15; tmux send-keys -t "$SESSION" "$@"; }

# The settings file: model, port, baud index, printer, delimiter (TAB).
settings() { printf "\\$(printf %03o "$1")\\000\\000\\000\\$(printf %03o "$2")\\000\\000\\000\\001\\000" > KAVREN.CFG; }

# lines FROM TO: those lines of the data file, CR LF shown as "$".
lines() { sed -n "$1,$2p" KAVREN.DAT | cat -A | sed 's/\^M\$$/$/'; }

# check_data_line N FREQ: line N of the data file is a TAB-delimited reading at FREQ kHz.
check_data_line() {
    sed -n "$1p" KAVREN.DAT | grep -qP "^$2 \t[ -]*[0-9]+\.[0-9] \t[ -]*[0-9]+\.[0-9] \t[ -]*[0-9]+\.[0-9] \t[ -]*[0-9]+\.[0-9]\r$" ||
        fail "line $1 is not a reading at $2 kHz: $(sed -n "$1p" KAVREN.DAT | cat -A)"
}

check_header() {
    [ "$(sed -n "$1p" KAVREN.DAT)" = "$2"$'\r' ] || fail "line $1 is not the case $2: $(lines "$1" "$1")"
    sed -n "$(($1 + 1))p" KAVREN.DAT | grep -qP '^[ 1][0-9]-[0-3][0-9]-20[0-9]{2}\r$' || fail "no date line after case $2"
    sed -n "$(($1 + 2))p" KAVREN.DAT | grep -qP '^[ 12][0-9]:[0-5][0-9]:[0-5][0-9]\r$' || fail "no time line after case $2"
}

# to_collection CMD: imputil started by CMD, through the warning to the
# data-collection menu.
to_collection() {
    start "$1"
    wait_for "Press any key to continue..."
    keys Space
    wait_for " Main Menu "
    keys d
    wait_for " Data Collection "
}

# log_sweep_saved: the Log Spectrum's table of hot key r swept, Y to saving and
# KAVREN.DAT accepted (what follows depends on whether the file exists).
log_sweep_saved() {
    keys L
    wait_for " Log Spectrum "
    keys r
    wait_for "(y/n)?"
    keys y
    wait_for "KAVREN.DAT"
    keys Enter
}

# save_to_existing CHOICE: Y to saving, KAVREN.DAT accepted, and the choice
# for the existing file (1 append, 2 overwrite).
save_to_existing() {
    wait_for "(y/n)?"
    keys y
    wait_for "KAVREN.DAT"
    keys Enter
    wait_for "already exists"
    keys "$1"
    wait_for "Default case number is:"
}

dialect() {
    local model=$1 baud=$2 cfg_model=$3 cfg_baud=$4
    rm -f KAVREN.DAT ./*.FRQ
    settings "$cfg_model" "$cfg_baud"
    start_sim --baud "$baud" --model "$model"
    to_collection "KAVREN_COM1=$(cat sim.tty) '$BIN/imputil'"

    # Single frequency, saved to a new KAVREN.DAT under case 0001.
    keys i
    wait_for "Would you like to save the results to an output file (y/n)?"
    keys y
    wait_for "The present output data file is named"
    wait_for "KAVREN.DAT"
    keys Enter
    wait_for "Default case number is: 0001"
    keys Enter
    wait_for "Enter your Desired Frequency (in KHz.)?"
    keys 201 Enter
    wait_for "Invalid frequency! ( must be multiples of 2 )"
    keys Space
    keys 50 Enter
    wait_for "MEASUREMENT" 20
    wait_for "50KHz" 20
    row 12 | grep -q "Case 0001" || fail "no case line on row 12"
    row 15 | grep -q "Freq        Resistance  Reactance   Impedance   Phase" || fail "no heading on row 15"
    keys Space
    wait_for "Default case number is: 0001"
    esc
    wait_for " Data Collection "
    check_header 1 0001
    check_data_line 4 50
    [ "$(wc -l < KAVREN.DAT)" = 4 ] || fail "single frequency wrote $(wc -l < KAVREN.DAT) lines"

    # Dual frequencies appended under case 0002.
    keys D
    save_to_existing 1
    keys 0002 Enter
    wait_for "Enter your First Frequency (in KHz.)?"
    keys 5 Enter
    wait_for "Enter your Second Frequency (in KHz.)?"
    keys 500 Enter
    wait_for "5KHz/500KHz" 20
    screen | grep -q "Ratios ( 1st/2nd )" || fail "no ratio heading"
    keys Space
    wait_for "Default case number is: 0002"
    esc
    wait_for " Data Collection "
    check_header 5 0002
    check_data_line 8 5
    check_data_line 9 500

    # A 25-frequency log spectrum, 5 to 500 kHz, appended under case 0003.
    keys L
    wait_for " Log Spectrum "
    keys r
    save_to_existing 1
    keys 0003 Enter
    wait_for "Use PgUp, PgDn to scroll the screen" 60
    row 9 | grep -q "Case 0003" || fail "no case line on row 9"
    esc
    wait_for "Default case number is: 0003"
    esc
    wait_for " Log Spectrum "
    check_header 10 0003
    local i=13
    for f in 5 6 7 9 11 13 16 19 23 28 34 41 50 61 73 89 108 131 158 192 232 280 342 412 500; do
        check_data_line $i $f
        i=$((i + 1))
    done

    # The continuous 50-frequency spectrum: readings shown by imputil, one
    # case header for all sweeps of the case, ESC ends the sweeping.
    esc
    wait_for " Data Collection "
    keys o
    wait_for " Log Spectrum "
    keys u
    save_to_existing 1
    keys 0004 Enter
    wait_for " Freq  Resist  React  Imped  Phase" 20
    wait_for " 500 " 60
    row 24 | grep -q "ESC to abort" || fail "no ESC to abort on row 24"
    esc
    wait_for "Default case number is: 0004" 30
    esc
    wait_for " Log Spectrum "
    esc
    wait_for " Data Collection "
    check_header 38 0004
    local total data
    total=$(wc -l < KAVREN.DAT)
    data=$((total - 40))
    [ $data -ge 50 ] && [ $((data % 50)) = 0 ] || fail "the continuous spectrum wrote $data data lines"
    [ "$(grep -c $'^0004\r$' KAVREN.DAT)" = 1 ] || fail "more than one header for case 0004"
    check_data_line 41 5
    check_data_line $((total)) 500

    # Without saving: the 50-frequency spectrum to 1 MHz once (the driver's
    # pager), and the 25-frequency one continuously until ESC.
    keys L
    wait_for " Log Spectrum "
    keys e
    wait_for "(y/n)?"
    keys n
    wait_for "Use PgUp, PgDn to scroll the screen" 60
    keys PgDn
    wait_for "10       18KHz"
    esc
    wait_for " Data Collection "
    keys o
    wait_for " Log Spectrum "
    keys F
    wait_for "(y/n)?"
    keys n
    wait_for "1000    " 60
    esc
    # Without an output mode ESC also closes the log-spectrum menu.
    wait_for " Single Frequency (continuous)" 30
    sleep 2
    expect_no "25 Frequencies from 5KHz to 500KHz"
    [ "$(wc -l < KAVREN.DAT)" = "$total" ] || fail "a run without saving changed the data file"

    # A typed selected spectrum, not saved, its list kept as RUN.FRQ.
    keys S
    wait_for "Do you want to:"
    keys 1
    wait_for "How many frequencies?"
    keys 3 Enter
    wait_for "Frequencies ( KHz )"
    keys 10 Enter 100 Enter 1000 Enter o
    wait_for "(y/n)?"
    keys n
    wait_for "Press any key to continue..." 30
    wait_for "1000KHz"
    keys Space
    wait_for "Would you like these frequencies saved as an input file (y/n)?"
    keys y
    wait_for "Enter file name (with no extension)?"
    keys RUN Enter
    wait_for " Data Collection "
    [ "$(od -An -c RUN.FRQ | tr -s ' ')" = " 1 0 \r \n 1 0 0 \r \n 1 0 0 0 \r \n" ] ||
        fail "RUN.FRQ holds $(od -An -c RUN.FRQ)"

    # The same list imported from RUN.FRQ, appended under case 0005.
    keys S
    wait_for "Do you want to:"
    keys 2
    wait_for " File Menu "
    wait_for "RUN.FRQ"
    keys Enter
    save_to_existing 1
    keys 0005 Enter
    wait_for "1000KHz" 30
    keys Space
    wait_for "Default case number is: 0005"
    esc
    wait_for " Data Collection "
    total=$(wc -l < KAVREN.DAT)
    check_header $((total - 5)) 0005
    check_data_line $((total - 2)) 10
    check_data_line $((total - 1)) 100
    check_data_line $total 1000

    # An imported list with a 0 in it never reaches the driver.
    printf '5\r\n0\r\n50\r\n' > BAD.FRQ
    keys S
    wait_for "Do you want to:"
    keys 2
    wait_for "BAD.FRQ"
    keys Enter
    wait_for "BAD.FRQ line 2: frequency 0 is not in 1 - 1000!"
    keys Space
    wait_for " Data Collection "
    [ "$(wc -l < KAVREN.DAT)" = "$total" ] || fail "the refused list changed the data file"

    keys q
    wait_for " Main Menu "
    keys q
    wait_for "Do you really want to exit"
    keys y
    wait_for "[exited"
    tmux kill-session -t "$SESSION"
    stop_sim
}

