#!/usr/bin/env python3
"""Deterministic measurement files of Cole-Cole spectra, written as the data
collection writes them (case line, date line, time line, one data line per
frequency, CR LF line ends).

    make_spectra.py corpus DIR           the fixed files of tests/model/golden
    make_spectra.py bench DIR [SETS]     realistic spectra for the benchmark, SETS
                                         each: NOISY25.DAT, NOISY50.DAT (0.2 % and
                                         0.1 degree noise) and CORRUPT25.DAT,
                                         CORRUPT50.DAT (one set in three with 1-3
                                         corrupted frequencies)

The noise comes from a small linear congruential generator of our own, so the
same call writes the same bytes on every machine and every Python.
"""
import cmath
import math
import os
import sys


class Noise:
    """Park-Miller minimal standard generator and Box-Muller normals."""

    def __init__(self, seed):
        self.state = seed % 2147483647 or 1

    def uniform(self):
        self.state = self.state * 48271 % 2147483647
        return self.state / 2147483647.0

    def normal(self):
        u1, u2 = self.uniform(), self.uniform()
        return math.sqrt(-2.0 * math.log(u1)) * math.cos(2.0 * math.pi * u2)

    def pick(self, n):
        return int(self.uniform() * n) % n


def log_spectrum(n, lo=5.0, hi=1000.0):
    """The 25- or 50-point log spectrum of the data collection, whole kHz."""
    return [int(round(lo * (hi / lo) ** (i / (n - 1)))) for i in range(n)]


def measure(t, f):
    """Magnitude (ohm) and phase (degrees, positive, with the delay term)."""
    rinf, rp, alpha, tor, td = t
    z = rinf + rp / (1 + (1j * f * tor) ** alpha)
    return abs(z), -math.degrees(cmath.phase(z)) + 0.36 * f * td


def data_line(f, z, ph):
    r = z * math.cos(math.radians(ph))
    x = -z * math.sin(math.radians(ph))
    return "%d  %5.1f  %5.1f  %5.1f  %5.1f" % (f, r, x, z, ph)


def data_set(case, n, t, freqs, noise=None, zn=0.002, pn=0.1, faults=()):
    """Lines of one data set. faults: (index, added ohm, added degrees)."""
    lines = [case, "%2d-%02d-2026" % (1 + n % 12, 1 + n % 28),
             "%2d:%02d:%02d" % (8 + n // 3600 % 10, n // 60 % 60, n % 60)]
    bad = dict((i, (dz, dp)) for i, dz, dp in faults)
    for i, f in enumerate(freqs):
        z, ph = measure(t, f)
        if noise:
            z *= 1 + zn * noise.normal()
            ph += pn * noise.normal()
        if i in bad:
            z += bad[i][0]
            ph += bad[i][1]
        lines.append(data_line(f, z, ph))
    return lines


def random_faults(noise, count, nfreq):
    faults = []
    for _ in range(count):
        i = 1 + noise.pick(nfreq - 2)
        dz = (20 + noise.uniform() * 60) * (1 if noise.uniform() < 0.5 else -1)
        dp = (1 + noise.uniform() * 5) * (1 if noise.uniform() < 0.5 else -1)
        if noise.uniform() < 0.4:
            dp = 0.0
        elif noise.uniform() < 0.4:
            dz = 0.0
        faults.append((i, dz, dp))
    return faults


def realistic_tissue(noise):
    """Whole-body spectra: Recf 400-800, Ricf 600-1600, delays of a few ns."""
    re = 400 + 400 * noise.uniform()
    ri = re * (1.2 + 1.3 * noise.uniform())
    rinf = re * ri / (re + ri)
    return (rinf, re - rinf, 0.62 + 0.25 * noise.uniform(),
            0.006 + 0.03 * noise.uniform(), -0.004 + 0.012 * noise.uniform())


def write(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def corpus(out):
    s25, s50 = log_spectrum(25), log_spectrum(50)
    body = (333.3, 166.7, 0.70, 0.02, 0.005)
    # Clean spectra: a few hundred ohms, a few thousand, alpha on its bounds.
    tissues = [body, (250, 350, 0.62, 0.012, -0.004), (600, 300, 0.85, 0.04, 0.010),
               (2400, 1200, 0.75, 0.03, 0.002), (3800, 2600, 0.68, 0.015, 0.0),
               (150, 90, 0.80, 0.01, 0.003), (400, 250, 0.40, 0.02, 0.004),
               (400, 250, 0.46, 0.02, 0.004), (400, 250, 1.00, 0.02, 0.004),
               (400, 250, 0.98, 0.03, 0.001)]
    lines = []
    for n, t in enumerate(tissues):
        for size, freqs in (("25", s25), ("50", s50)):
            lines += data_set("clean %d / %s freqs" % (n, size), n, t, freqs)
    write(os.path.join(out, "CLEAN.DAT"), lines)

    # Noisy spectra, a third of them with 1-3 corrupted frequencies.
    noise = Noise(7300)
    lines = []
    for n in range(24):
        t = realistic_tissue(noise)
        freqs = s50 if n % 2 else s25
        faults = random_faults(noise, 1 + n % 3, len(freqs)) if n % 3 == 2 else ()
        lines += data_set("noisy %02d" % n, n, t, freqs, noise, faults=faults)
    # High-ohm noisy sets and strongly corrupted ones.
    for n in range(4):
        t = (2000 + 500 * n, 1500 + 300 * n, 0.7 + 0.05 * n, 0.02, 0.003)
        lines += data_set("kilo-ohm %d" % n, 30 + n, t, s50 if n % 2 else s25, noise,
                          faults=random_faults(noise, 2, 25) if n >= 2 else ())
    lines += data_set("corrupted at both ends", 40, body, s25, noise,
                      faults=((0, 40, 0), (24, -30, 8), (23, 0, -6)))
    lines += data_set("corrupted everywhere", 41, body, s50, noise,
                      faults=[(i, 30 * (-1) ** i, 4 * (-1) ** (i // 2)) for i in range(3, 50, 7)])
    write(os.path.join(out, "NOISY.DAT"), lines)

    # Spectra that stop low: below 150 kHz (not fittable, passed over), at the
    # first point that counts for the delay, and just above it; one whose only
    # high point is corrupted; a failed reading left in by the checker.
    noise = Noise(150)
    lines = []
    for n, top in enumerate((100, 140, 150, 160, 200, 1000)):
        freqs = [f for f in s25 if f < top] + [top]
        lines += data_set("ends at %d kHz" % top, n, body, freqs, noise)
    freqs = [f for f in s50 if f < 150] + [150]
    lines += data_set("only high point corrupted", 7, body, freqs, noise, faults=((len(freqs) - 1, 60, 10),))
    lines += data_set("starts at 25 kHz", 8, body, [f for f in s25 if f >= 25], noise)
    bad = data_set("failed reading inside", 9, body, s25, noise)
    bad.insert(10, "0  0.0  0.0  0.0  0.0")
    lines += bad
    lines += data_set("nine points", 10, body, [5, 10, 20, 50, 100, 150, 300, 600, 1000], noise,
                      faults=((4, 25, 0),))
    write(os.path.join(out, "LOWEND.DAT"), lines)

    # Sets of several hundred points: a continuous series of sweeps under one
    # header, a 549-point sweep (the most a set may hold) and one of 550.
    noise = Noise(549)
    lines = []
    sweep = []
    for _ in range(12):
        sweep += s25
    lines += data_set("continuous 12 sweeps", 0, body, sweep, noise)
    long_sweep = [int(round(5 * 200 ** (i / 548.0))) for i in range(549)]
    lines += data_set("549 points", 1, (500, 300, 0.72, 0.025, 0.004), long_sweep, noise,
                      faults=((100, 50, 0), (400, 0, 5)))
    lines += data_set("550 points", 2, body, long_sweep + [1000], noise)
    write(os.path.join(out, "LARGE.DAT"), lines)


def bench(out, sets):
    for kind in ("NOISY", "CORRUPT"):
        for nfreq in (25, 50):
            noise = Noise(1000 + nfreq)
            freqs = log_spectrum(nfreq)
            lines = []
            for n in range(sets):
                t = realistic_tissue(noise)
                faults = ()
                if kind == "CORRUPT" and n % 3 == 2:
                    faults = random_faults(noise, 1 + noise.pick(3), nfreq)
                lines += data_set("%04d" % n, n, t, freqs, noise, faults=faults)
            write(os.path.join(out, "%s%d.DAT" % (kind, nfreq)), lines)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "corpus":
        corpus(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "bench":
        bench(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 256)
    else:
        sys.exit(__doc__)
