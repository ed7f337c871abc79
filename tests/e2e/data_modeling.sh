#!/usr/bin/env bash
# Data Modeling from the main menu: the modelling file manager goes down into
# a directory with a long host name, chooses the measurement file there (a
# long name too, seen through its alias), fits its set on its own and opens
# the fit's Cole plot, fits it all, and the ".mod" and ".mdl" result files
# appear beside it.
source "$(dirname "$0")/../support/e2e_lib.sh"

mkdir "Measurements of visit 1"
# One case of 25 frequencies from a Cole-Cole tissue (Recf 620, Ricf 1350)
# with the analyzer's time delay, as data lines of a measurement file.
python3 - <<'PY'
import math
recf, ricf, alpha, fc, delay = 620.0, 1350.0, 0.7, 40.0, 0.01
rinf = recf * ricf / (recf + ricf)
lines = ["SUBJECT 0001", "12-22-2026", "10:30:00"]
for i in range(25):
    khz = round(5 * (1000 / 5) ** (i / 24))
    c = (khz / fc) ** alpha
    C, S = math.cos(alpha * math.pi / 2), math.sin(alpha * math.pi / 2)
    d = 1 + 2 * c * C + c * c
    r = rinf + (recf - rinf) * (1 + c * C) / d
    xc = (recf - rinf) * c * S / d
    z = math.hypot(r, xc)
    p = math.degrees(math.atan2(xc, r)) + 0.36 * khz * delay
    lines.append("%d \t%5.1f \t%5.1f \t%5.1f \t%5.1f" % (khz, z * math.cos(math.radians(p)),
                 -z * math.sin(math.radians(p)), z, p))
open("Measurements of visit 1/subject_01.dat", "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

start "'$BIN/imputil'"
wait_for "Press any key to continue..."
keys Space
wait_for "Would you like to create it?(y/n)"
keys n
wait_for "Main Menu"
keys m
wait_for "Modeling File Manager"
# No measurement file here: the directory list is active, ".." first.
wait_for "MEASUR~1"
keys Down Enter
wait_for "MEASUR~1\\"
wait_for "SUBJEC~1.DAT"
keys Enter
wait_for "Active File Name :"
wait_for "SUBJECT 0001"
screen | grep -qF "MEASUR~1\\SUBJEC~1.DAT" || fail "the chosen file is not the one modelled"
# The set fitted on its own: C shows its Cole plot, ESC gives the fit screen back.
keys Enter
wait_for "C Cole plot" 20
sleep 0.3
fitted=$(screen)
keys c
wait_for "Cole plot : SUBJECT 0001"
row 23 | grep -q "Recf= 6[0-9][0-9]\.[0-9]" || fail "no Recf in the plot's legend: $(row 23)"
esc
wait_for "C Cole plot"
sleep 0.3
[ "$(screen)" = "$fitted" ] || fail "the fit screen is not as it was: $(diff <(echo "$fitted") <(screen))"
esc
wait_for "SUBJECT 0001"
keys a
for _ in $(seq 100); do
    ls "Measurements of visit 1" | grep -qi '\.mdl$' && break
    sleep 0.1
done
wait_for "Number of Data Sets in file :"
keys Escape
wait_for "Modeling File Manager"
keys Escape
wait_for "Main Menu"

dir="Measurements of visit 1"
mod=$(ls "$dir" | grep -x "subject_01.mod") || fail "no .mod beside the data file: $(ls "$dir")"
mdl=$(ls "$dir" | grep -x "subject_01.mdl") || fail "no .mdl beside the data file: $(ls "$dir")"
[ -s "$dir/$mod" ] && [ -s "$dir/$mdl" ] || fail "empty result files"
grep -q "SUBJECT 0001" "$dir/$mod" || fail "the .mod holds no line of the case: $(cat "$dir/$mod")"
keys q
wait_for "Do you really want to exit the program?(y/n)"
keys y
wait_for "[exited 1]"
pass
