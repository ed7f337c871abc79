#!/usr/bin/env python3
"""Check that the programs' figures use only the deterministic maths.

The C library chooses its exp, log, pow, sin, atan2 ... at run time by the
processor's features, and the variants differ in the last bit: a figure
computed with them is not the same on every x86-64 processor. imputil,
7300drv and the simulated analyzer 7300sim (whose seeded sweeps must read the
same everywhere) compute theirs with platform/xmath.h instead. This check reads the
C library functions each program imports (nm -D) and fails on any
transcendental one; for each it names the objects of the build's static
libraries that call it, so the line to change is easy to find. Functions
whose results are exact or correctly rounded by IEEE 754 (sqrt, floor, fmod,
ldexp, frexp, round ...) are the same everywhere and allowed.

Usage: scripts/check_libm.py BUILD_DIR PROGRAM...  (programs in BUILD_DIR/bin).
Exits 1 when a program imports one, 0 when none does.
"""
import glob
import os
import re
import subprocess
import sys

# The C library's transcendental functions, in double, float and long double
# (and the complex ones, which std::abs, std::arg, std::polar and std::pow of
# std::complex call).
NAMES = ("exp exp2 exp10 expm1 log log2 log10 log1p logb pow sin cos tan sincos asin acos atan atan2 "
         "sinh cosh tanh asinh acosh atanh cbrt hypot erf erfc lgamma lgamma_r tgamma j0 j1 jn y0 y1 yn "
         "cabs carg cexp clog cpow csqrt csin ccos ctan csinh ccosh ctanh casin cacos catan "
         "casinh cacosh catanh").split()
FORBIDDEN = re.compile(r"^(?:__)?(?:%s)[fl]?(?:_finite)?$" % "|".join(NAMES))


def imports(path):
    out = subprocess.run(["nm", "-D", "--undefined-only", path], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("check_libm: cannot read the symbols of %s: %s" % (path, out.stderr.strip()))
    return {line.split()[-1].split("@")[0] for line in out.stdout.splitlines() if line.strip()}


def callers(build, symbol):
    """The archive members of the build that call `symbol`."""
    found = []
    for lib in sorted(glob.glob(os.path.join(build, "**", "lib*.a"), recursive=True)):
        out = subprocess.run(["nm", "--undefined-only", lib], capture_output=True, text=True).stdout
        member = None
        for line in out.splitlines():
            if line.endswith(":"):
                member = line[:-1]
            elif line.split() and line.split()[-1] == symbol:
                found.append("%s(%s)" % (os.path.relpath(lib, build), member))
    return found


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, programs = sys.argv[1], sys.argv[2:]
    bad = 0
    for program in programs:
        for symbol in sorted(s for s in imports(os.path.join(build, "bin", program)) if FORBIDDEN.match(s)):
            bad += 1
            where = ", ".join(callers(build, symbol)) or "no static library of the build"
            print("%s calls the C library's %s (from %s): use xmath's (platform/xmath.h)"
                  % (program, symbol, where))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
