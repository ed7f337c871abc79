#!/usr/bin/env python3
# The body indices of the export against the Cole model computed here from the
# exported parameters alone: R0, R-infinity, alpha and Fc, with the time
# constant taken back from Fc as the fitting engine defines it
# (Fc = w^-alpha / tor, w = sqrt(1 + cos^2(alpha pi/2)) - cos(alpha pi/2)).
import cmath
import csv
import math
import sys


def model(r0, rinf, alpha, fc, khz):
    c = math.cos(alpha * math.pi / 2)
    w = math.sqrt(1 + c * c) - c
    tor = w ** -alpha / fc
    return rinf + (r0 - rinf) / (1 + (1j * khz * tor) ** alpha)


def main(path):
    rows = list(csv.DictReader(open(path, newline="", encoding="utf-8")))
    checked = 0
    faults = []
    for row in rows:
        if not row["phase50_deg"]:
            if row["status"] and row["rinf_ohm"] and float(row["rinf_ohm"]) > 0:
                faults.append(f"{row['file']} set {row['set']}: fitted but no indices")
            continue
        r0, rinf = float(row["r0_ohm"]), float(row["rinf_ohm"])
        alpha, fc = float(row["alpha"]), float(row["fc_khz"])
        want = {
            "phase50_deg": -math.degrees(cmath.phase(model(r0, rinf, alpha, fc, 50))),
            "z200_z5": abs(model(r0, rinf, alpha, fc, 200)) / abs(model(r0, rinf, alpha, fc, 5)),
            "r0_rinf": r0 / rinf,
        }
        for name, v in want.items():
            got = float(row[name])
            # Fc is exported as the engine's float, so the time constant taken
            # back from it differs from the engine's own by a float's rounding.
            if abs(got - v) > 1e-5 * abs(v) + 1e-9:
                faults.append(f"{row['file']} set {row['set']}: {name} {got} against {v}")
            se = row["se_" + name]
            if se and not (0 <= float(se) < abs(v)):
                faults.append(f"{row['file']} set {row['set']}: se_{name} {se} out of range")
        checked += 1
    for f in faults:
        print(f)
    print(f"{checked} sets checked")
    return 1 if faults or checked < 10 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
