#!/usr/bin/env bash
# `imputil report` from the command line: a measurement file of three sets,
# one of them unfittable, gives a well-formed page with one SVG per set (the
# unfittable one by its points alone), no result files and status 1;
# a missing file gives the modeller's message and a failing status.
source "$(dirname "$0")/../support/e2e_lib.sh"

python3 - <<'PY'
import math
lines = []
def subject(name, freqs, rinf, rp, tor, alpha, td):
    lines.extend([name, "12-22-2026", "10:30:00"])
    for f in freqs:
        z = rinf + rp / (1 + (1j * f * tor) ** alpha)
        ph = math.degrees(math.atan2(-z.imag, z.real)) + 0.36 * f * td
        lines.append("%d \t%5.1f \t%5.1f \t%5.1f \t%5.1f" % (f, z.real, z.imag, abs(z), ph))
log25 = [round(5 * (1000 / 5) ** (i / 24)) for i in range(25)]
subject("SUBJECT 0001", log25, 400, 200, 0.02, 0.8, 0.01)
subject("SUBJECT 0002 & <partner>", log25, 620, 310, 0.015, 0.75, 0.008)
subject("SHORT", [50, 100, 200, 400, 800, 1000], 400, 200, 0.02, 0.8, 0.01)
open("STUDY.DAT", "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

# SHORT cannot be fitted: the page shows it, and the status says not all was done.
status=0
"$BIN/imputil" report STUDY.DAT > report.out 2> report.err || status=$?
[ "$status" -eq 1 ] || fail "imputil report ended with $status: $(cat report.err)"
grep -q "(SHORT): UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE" report.err || fail "no reason for SHORT: $(cat report.err)"
grep -q "STUDY.html" report.out || fail "no word of the page: $(cat report.out)"
[ -e STUDY.mod ] || [ -e STUDY.mdl ] && fail "the report wrote result files"
python3 - <<'PY' || fail "the page is not what it should be"
import xml.etree.ElementTree as E
t = E.parse("STUDY.html")
svgs = list(t.iter("{http://www.w3.org/2000/svg}svg"))
rows = list(t.iter("{http://www.w3.org/1999/xhtml}tr"))
text = "".join(t.getroot().itertext())
# Two plotted sets, each with its plots and its residuals, and one shown by
# its points only.
assert len(svgs) == 5, len(svgs)
assert text.count("\u00b1 from the measurement") == 2, text
assert "Cole plot, measured points only" in text
assert "SUBJECT 0002 & <partner>" in text
assert "UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE" in text
PY

"$BIN/imputil" report MISSING.DAT > missing.out 2> missing.err && fail "a missing file was reported as done"
grep -q "INVALID FILENAME" missing.err || fail "no message for a missing file: $(cat missing.err)"
[ -e MISSING.html ] && fail "a page was written for a missing file"
"$BIN/imputil" --help | grep -q "imputil report \[-j N\] FILE \[OUTPUT.html\]" || fail "--help does not name the report"
pass
