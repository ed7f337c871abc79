#!/usr/bin/env bash
# The chain of one subject: a 25-frequency sweep of the simulated analyzer
# through 7300drv in a terminal, the readings written as a measurement data
# file, the Cole-Cole fit by `imputil model`, and the volumes by
# `imputil volume` from the fitted resistances.
source "$(dirname "$0")/../support/e2e_lib.sh"

sim_pid=
trap '[ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null; cleanup' EXIT
"$BIN/7300sim" --baud 19200 --recf 620 --ricf 1350 --path-file sim.tty > sim.out 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -s sim.tty ] && break; sleep 0.1; done
[ -s sim.tty ] || fail "7300sim did not start: $(cat sim.out)"

# 25 frequencies spaced evenly on a log scale from 5 to 1000 kHz.
python3 - <<'PY'
import struct
f = [round(5 * (1000 / 5) ** (i / 24)) for i in range(25)]
open("_@KVN~#_", "wb").write(struct.pack("<25h", *f))
PY
start "KAVREN_COM1=$(cat sim.tty) '$BIN/7300drv' SWEEP _@KVN~#_ 0 0 1 1"
for _ in $(seq 60); do
    screen | grep -qF "[exited" && break
    keys Space
    sleep 0.5
done
wait_for "[exited"
[ "$(stat -c %s _@KVN~#_)" = $((25 * 24)) ] || fail "the sweep left $(stat -c %s _@KVN~#_) bytes"

# The readings as a measurement data file: case, date and time lines, then
# one TAB-delimited data line per frequency.
python3 - <<'PY'
import struct
data = open("_@KVN~#_", "rb").read()
lines = ["SUBJECT 0001", "12-22-2026", "10:30:00"]
for i in range(0, len(data), 24):
    freq, _hour, _minute, _second, r, x, z, p = struct.unpack("<4h4f", data[i:i + 24])
    lines.append("%d \t%5.1f \t%5.1f \t%5.1f \t%5.1f" % (freq, r, x, z, p))
open("SUBJECT.DAT", "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

"$BIN/imputil" model SUBJECT.DAT > model.out 2> model.err || fail "imputil model failed: $(cat model.err)"
summary=$(grep "^SUBJECT 0001" model.out) || fail "no summary line: $(cat model.out)"
IFS=$'\t' read -r _case status recf ricf _rest <<< "$summary"
[ "$status" -le 1 ] || fail "fit status $status: $summary"
awk -v a="$recf" -v b="$ricf" 'BEGIN { exit !(a > 600 && a < 640 && b > 1300 && b < 1400) }' ||
    fail "fitted Recf $recf and Ricf $ricf are far from 620 and 1350"
[ -s SUBJECT.mod ] && [ -s SUBJECT.mdl ] || fail "no result files beside the data file"

printf '44,35\n100,90\n1.0,1.2\n1.5,1.4\n' > coeff.dat
printf 'Id Gender Height Weight Recf Ricf\n"SUBJECT 0001" 0 175 72 %s %s\n' "$recf" "$ricf" > SHEET.TXT
"$BIN/imputil" volume SHEET.TXT > volume.out 2> volume.err || fail "imputil volume failed: $(cat volume.err)"
grep -q "1 Subjects found in the input file." volume.out || fail "subject not read: $(cat volume.out)"
row=$(grep '^"SUBJECT 0001"' SHEET.VOL) || fail "no row for the subject in SHEET.VOL"
# The six input columns, the three criteria (none given: 0), then the
# predicted Vecf, Vtbw and FFM.
IFS=$'\t' read -r -a cols <<< "$row"
awk -v v="${cols[9]}" -v t="${cols[10]}" -v f="${cols[11]}" \
    'BEGIN { exit !(v > 1 && t > v && f > t) }' ||
    fail "implausible predictions: $row"
pass
