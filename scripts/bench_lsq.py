#!/usr/bin/env python3
"""The same spectra through scipy.optimize.least_squares, for comparison with
the staged fit: the Cole-Cole model with a time delay (Rinf, Rp, alpha, tor,
Td), the engine's starting point and bounds, residuals of the magnitude in
ohm and of the phase in degrees with the engine's weights.

    bench_lsq.py FILE...     prints "FILE fits/s" per measurement file

Exits 3 without output when scipy cannot be imported.
"""
import sys
import time

try:
    import numpy as np
    from scipy.optimize import least_squares
except ImportError:
    sys.exit(3)


def read_sets(path):
    """Data sets of a measurement file: lists of (f, Z, phase)."""
    sets, points = [], None
    with open(path, "rb") as f:
        for raw in f:
            fields = raw.decode("latin-1").split()
            try:
                values = [float(v) for v in fields[:5]]
            except ValueError:
                values = []
            if len(values) == 5:
                if points is not None:
                    points.append((values[0], values[3], values[4]))
            elif len(raw.strip()) >= 6 and raw[2:3] == raw[5:6] and raw[2:3] in (b"/", b"-", b":"):
                continue
            else:
                if points:
                    sets.append(points)
                points = []
    if points:
        sets.append(points)
    return [np.array(s) for s in sets if len(s) >= 6]


def weights(f, z):
    """The engine's impedance and phase weights by frequency and impedance."""
    fi, zi = np.trunc(f), np.trunc(z)
    col = np.where(zi <= 250, 0, np.where(zi <= 500, 1, 2))
    imp = np.array([[0.5, 1 / 3, 0.2], [0.5, 0.25, 1 / 7], [1 / 3, 0.2, 0.125], [0.2, 0.125, 1 / 15]])
    phs = np.array([[2, 2, 2 / 3], [2, 2, 1], [1, 1, 0.5], [0.4, 2 / 3, 0.4], [0.2, 1 / 3, 0.2]])
    irow = np.select([fi <= 100, fi <= 200, fi <= 500], [0, 1, 2], 3)
    prow = np.select([fi <= 10, fi <= 100, fi <= 200, fi <= 500], [0, 1, 2, 3], 4)
    return imp[irow, col], phs[prow, col]


def fit(points):
    f, z, ph = points[:, 0], points[:, 1], points[:, 2]
    wi, wp = weights(f, z)
    r = z[f <= 20].max()

    def residuals(p):
        rinf, rp, alpha, tor, td = p
        model = rinf + rp / (1 + (1j * f * tor) ** alpha)
        angle = -np.degrees(np.angle(model)) + 0.36 * f * td
        return np.concatenate(((np.abs(model) - z) * wi, (angle - ph) * wp))

    start = [0.625 * r, r / 3, 0.75, 0.031415926, 0.0]
    lower = [10, 10, 0.45, 0.001, -1]
    upper = [10000, 25000, 1.0, 0.5, 1]
    return least_squares(residuals, start, bounds=(lower, upper))


def main(paths):
    for path in paths:
        sets = read_sets(path)
        begin = time.perf_counter()
        for s in sets:
            fit(s)
        seconds = time.perf_counter() - begin
        print("%s %.1f" % (path, len(sets) / seconds))


if __name__ == "__main__":
    main(sys.argv[1:])
