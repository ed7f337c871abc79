#!/usr/bin/env bash
# A validated coefficient set on the worksheet: coefficients regressed and
# validated by imputil volume and installed with their error as the README
# says (coeff.new as coeff.dat, coeffnew.see as coeff.see) give each volume
# its total ± for a new subject beside the measurement's; without coeff.see
# the next analysis says the equations' error is unknown.
source "$(dirname "$0")/../support/e2e_lib.sh"

keys() { sleep 0.15; tmux send-keys -t "$SESSION" "$@"; }

printf '40.0,35.0\r\n100.0,90.0\r\n1.0,1.2\r\n1.5,1.4\r\n' > coeff.dat
# Twelve subjects, six of each gender, with criteria near the equations' values.
printf '%s\r\n' \
    'S00 0 166.3 56.8 645.3 843.5 5.43 10.13 12.2' 'S01 1 172.8 51.7 580.1 841.9 5.25 9.86 13.1' \
    'S02 0 159.3 60.0 638.2 1368.6 5.28 8.15 10.1' 'S03 1 156.6 88.6 536.9 886.6 5.81 10.25 13.7' \
    'S04 0 161.3 76.2 641.7 1023.4 5.78 9.69 11.8' 'S05 1 162.2 80.6 578.3 988.5 5.83 9.89 12.5' \
    'S06 0 182.8 81.5 523.2 1144.7 7.99 12.78 14.9' 'S07 1 165.1 94.1 485.4 1050.9 7.16 10.75 14.1' \
    'S08 0 156.4 80.1 679.4 1143.8 5.57 9.10 11.3' 'S09 1 175.8 76.1 586.9 1304.0 6.49 9.76 12.6' \
    'S10 0 157.1 81.6 644.1 1395.9 5.82 8.70 10.4' 'S11 1 178.4 51.0 588.5 900.8 5.41 9.63 13.1' > STUDY.TXT
"$BIN/imputil" volume STUDY.TXT --regress --validate > volume.out 2>&1 ||
    fail "the validation did not complete: $(cat volume.out)"
cp coeff.new coeff.dat
cp coeffnew.see coeff.see
see_vecf=$(awk '$1 == "Vecf" && $2 == "male" { print $3 }' coeff.see)
see_vtbw=$(awk '$1 == "Vtbw" && $2 == "male" { print $3 }' coeff.see)
[ -n "$see_vecf" ] && [ -n "$see_vtbw" ] || fail "no male errors in coeff.see: $(cat coeff.see)"

start_sim --baud 0
worksheet_setup  # keeps the coefficients installed above

worksheet_subject
keys a
wait_for " Log Spectrum "
keys r
wait_for "Quality : " 60
row 14 | grep -q "meas. total" || fail "the ± are not headed: $(row 14)"
row 20 | grep -q "(total: 1 SD for a new subject)" || fail "the total's meaning is not said: $(row 20)"
# Each total is the measurement's ± and the equation's left-out SEE in
# quadrature (the ± shown to 0.01, so within 0.01 of it).
for r in 15:"$see_vecf" 16:"$see_vtbw"; do
    line=$(row "${r%%:*}")
    pms=$(echo "$line" | grep -oE "±[0-9]+\.[0-9]{2} +±[0-9]+\.[0-9]{2} " | tr -d '±') ||
        fail "not both ±: $line"
    echo "$pms" | awk -v s="${r#*:}" '{ t = sqrt($1 * $1 + s * s); exit !(($2 - t) <= 0.01 && (t - $2) <= 0.01) }' ||
        fail "the total is not the measurement's ± and the SEE ${r#*:} in quadrature: $line"
done

# The equations' error taken away: the next analysis cannot give a total.
rm coeff.see
keys a
wait_for " Log Spectrum "
keys r
wait_for "(±?: equation error unknown)" 60
row 15 | grep -qE "Predicted Vecf : [0-9]+\.[0-9]{2} +±[0-9]+\.[0-9]{2} +±\? " || fail "no marker for Vecf: $(row 15)"
row 16 | grep -qE "Predicted Vtbw : [0-9]+\.[0-9]{2} +±[0-9]+\.[0-9]{2} +±\? " || fail "no marker for Vtbw: $(row 16)"
pass
