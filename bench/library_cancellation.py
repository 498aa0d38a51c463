#!/usr/bin/env python3
"""Judges the samples of library_cancellation_sweep_80 / _48 against a
120-digit reference (python's decimal module; mpmath at 80 digits after an
exact rational reduction for the angles in degrees and grads, binomial, nCr
and hms): for the written formula and
for the routine, the worst error in units of the number type's last place
(ulp) and of the last digit the ALL display shows, and how many samples show
a wrong digit there (beyond a hair from a rounding tie, see HAIR_ULPS), binned by the variable each regime is bounded on
(|x|, x - 1, 1 - x, the rate, or the exponent g n of a short term). The
"hairs" columns give the worst error in hairs: where the written formula stays
within one hair, no sample shows a wrong digit away from a tie. By default it
prints the worsts inside and outside each stable regime; --bins prints them
per binade, with the lowest binade from which up the formula stays within a
hair (how the regimes' bounds were chosen)."""
import math
import sys

import mpmath
from collections import defaultdict
from decimal import Decimal as D, getcontext
from fractions import Fraction as F

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from number_accuracy_reference import series_atan  # noqa: E402

getcontext().prec = 120
BITS = {"x87": 64, "soft80": 64, "f48": 40}
SHOWN = {"x87": 15, "soft80": 15, "f48": 11}
# A shown digit one unit off counts as wrong only when the true value lies
# farther from the rounding tie than a hair: 4 ulps of the number type or a
# thousandth of the last shown digit, whichever is more.
HAIR_ULPS = 4
HAIR_UNITS = D("0.001")


def exact(sig, exp):
    return F(int(sig)) * F(2) ** int(exp)


def dec(f):
    return D(f.numerator) / D(f.denominator)


mpmath.mp.dps = 80
QUARTER = {"d": 90, "g": 100}
SHOWN_DIGITS = 15  # set per line from the routing


def mp(f):
    return mpmath.mpf(f.numerator) / f.denominator


def to_dec(value):
    return D(mpmath.nstr(value, 70, min_fixed=1, max_fixed=0)) if value != 0 else D(0)


def carried_hms(x, digits):
    """hms at the exact x with a 60 that ALL would show carried."""
    sign = -1 if x < 0 else 1
    x = abs(x)
    h = x.numerator // x.denominator
    m = (x - h) * 60
    m = m.numerator // m.denominator
    s = (x - h) * 3600 - m * 60
    joined = h + F(m, 100) + s / 10000
    if joined > 0:
        hair = F(10) ** (math.floor(math.log10(joined)) - digits + 1) / 2 * 10000
        if 60 - s < hair:
            m, s = m + 1, F(0)
    if m == 60:
        h, m = h + 1, 0
    return sign * (h + F(m, 100) + s / 10000)


def reduced_reference(name, args):
    """The functions whose references need exact rational arithmetic."""
    x = args[0]
    if name[:3] in ("sin", "cos", "tan") and name[3:] in QUARTER:
        turn = 4 * QUARTER[name[3:]]
        rest = x - turn * (x // turn)
        if rest % (turn // 4) == 0:  # a quarter turn: exactly 0, +-1 or the pole
            quadrant = int(rest // (turn // 4))
            value = {"sin": (0, 1, 0, -1), "cos": (1, 0, -1, 0)}.get(name[:3])
            if value is None:
                return D(0) if quadrant % 2 == 0 else None  # the pole: left out
            return D(value[quadrant])
        r = mp(rest) * mpmath.pi / (turn // 2)
        return to_dec({"sin": mpmath.sin, "cos": mpmath.cos, "tan": mpmath.tan}[name[:3]](r))
    if name[:4] in ("asin", "atan") and name[4:] in QUARTER:
        f = mpmath.asin if name[:4] == "asin" else mpmath.atan
        return to_dec(f(mp(x)) * 2 * QUARTER[name[4:]] / mpmath.pi)
    if name == "binomial":
        p, n, y = mp(args[0]), int(args[1]), int(args[2])
        return to_dec(mpmath.fsum(math.comb(n, i) * p ** i * (1 - p) ** (n - i)
                                  for i in range(y + 1)))
    if name == "nCr":
        return D(math.comb(int(args[0]), int(args[1])))
    if name == "hms":
        return dec(carried_hms(x, SHOWN_DIGITS))
    return None


def reference(name, args):
    if name[:3] in ("sin", "cos", "tan", "asi", "ata") and name[-1] in QUARTER:
        return reduced_reference(name, args)
    reduced = reduced_reference(name, args)
    if reduced is not None:
        return reduced
    x = dec(args[0])
    one = D(1)
    if name == "sinh":
        return (x.exp() - (-x).exp()) / 2
    if name == "tanh":
        return (x.exp() - (-x).exp()) / (x.exp() + (-x).exp())
    if name == "ln1p":
        return (one + x).ln()
    if name == "expm1":
        return x.exp() - one
    if name == "atanh":
        return ((one + x) / (one - x)).ln() / 2
    if name == "asinh":
        v = (abs(x) + (x * x + one).sqrt()).ln()
        return -v if x < 0 else v
    if name == "acosh":
        return (x + (x * x - one).sqrt()).ln()
    if name == "acos" and x < 0:
        return 2 * series_atan(one) + series_atan(-x / (one - x * x).sqrt())
    if name == "acos":
        return series_atan((one - x * x).sqrt() / x)
    if name == "asin":
        return series_atan(x / (one - x * x).sqrt())
    amount, rate, n = (dec(a) for a in args)
    grown = (n * (one + rate).ln()).exp()
    if name == "fv":
        return (grown - one) * amount / rate
    if name == "pv":
        return (one - one / grown) * amount / rate
    return amount * rate / (one - one / grown)


def regime(name, args):
    """The bin: the regime variable's name and floor(log2) of its magnitude."""
    x = args[0]
    if name in ("acosh",):
        return "x-1", x - 1
    if name == "acos" and x < 0:
        return "1+x", 1 + x
    if name in ("acos", "asin"):
        return "1-|x|", 1 - abs(x)
    if name in ("fv", "pv", "pmt"):
        rate, n = args[1], args[2]
        gn = n * F(math.log1p(float(rate)))
        if abs(n) < 1 or abs(gn) >= 2:
            return "gn", gn
        return "rate", rate
    if name == "asinh" and x < -1:
        return "-x", -x
    if name == "binomial":
        return "p", x
    if name == "nCr":
        return "n", x
    return "|x|", x


def shown(value, digits):
    """value rounded half away from zero to `digits` significant digits."""
    if value == 0:
        return (0, 0)
    e = math.floor(abs(value).log10())
    q = abs(value).scaleb(digits - 1 - e).to_integral_value(rounding="ROUND_HALF_UP")
    if q == D(10) ** digits:  # 9.99...95 rounds up into the next decade
        e, q = e + 1, q / 10
    return (e, int(q) if value > 0 else -int(q))


def judge(got, ref, routing):
    if got is None:
        return None
    if ref == 0:
        return (0.0, 0.0, got != 0, 0.0 if got == 0 else math.inf)
    bits, digits = BITS[routing], SHOWN[routing]
    g = dec(got)
    err = abs(g - ref)
    binade = math.floor(abs(ref).ln() / D(2).ln())
    ulp = D(2) ** (binade - (bits - 1))
    unit = D(10) ** (math.floor(abs(ref).log10()) - (digits - 1))
    scaled = abs(ref) / unit
    tie = abs(scaled - scaled.to_integral_value(rounding="ROUND_FLOOR") - D("0.5")) * unit
    hair = max(HAIR_ULPS * ulp, HAIR_UNITS * unit)
    wrong = shown(g, digits) != shown(ref, digits) and tie > hair
    return (float(err / ulp), float(err / unit), wrong, float(err / hair))


def binade(value):
    """floor(log2 |value|) of a nonzero fraction, exactly."""
    v = abs(value)
    e = v.numerator.bit_length() - v.denominator.bit_length()
    return e if F(2) ** e <= v else e - 1


def parse(fields):
    if fields[0] == "F":
        return None
    return exact(fields[0], fields[1])


def main():
    # Per bin: n; written ulp, shown, wrong; routine ulp, shown, wrong;
    # written faults, routine faults; written hairs, routine hairs.
    stats = defaultdict(lambda: [0, 0.0, 0.0, 0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0])
    # Per function, routing, regime variable and whether the routine took its
    # stable form (its result differs from the formula's): the same worsts.
    groups = defaultdict(lambda: [0, 0.0, 0.0, 0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0])
    for line in sys.stdin:
        head, written, stable = line.split("|")
        parts = head.split()
        name, routing = parts[0], parts[1]
        global SHOWN_DIGITS
        SHOWN_DIGITS = SHOWN[routing]
        args = [exact(parts[i], parts[i + 1]) for i in range(2, len(parts), 2)]
        old, new = parse(written.split()), parse(stable.split())
        variable, value = regime(name, args)
        if value == 0:
            continue
        ref = reference(name, args)
        if ref is None:
            continue
        key = (name, routing, variable, binade(value))
        switched = written.split() != stable.split()
        for s in (stats[key], groups[(name, routing, variable, switched)]):
            s[0] += 1
            for offset, got in ((1, old), (4, new)):
                j = judge(got, ref, routing)
                if j is None:
                    s[7 if offset == 1 else 8] += 1
                    continue
                s[offset] = max(s[offset], j[0])
                s[offset + 1] = max(s[offset + 1], j[1])
                s[offset + 2] += j[2]
                s[9 if offset == 1 else 10] = max(s[9 if offset == 1 else 10], j[3])
    header = (f"{'n':>5} | {'written: ulp':>13} {'shown':>9} {'hairs':>9} {'wrong':>5} "
              f"{'fault':>5} | {'routine: ulp':>13} {'shown':>9} {'hairs':>9} {'wrong':>5} "
              f"{'fault':>5}")

    def row(s):
        return (f"{s[0]:5} | {s[1]:13.4g} {s[2]:9.3g} {s[9]:9.3g} {s[3]:5} {s[7]:5} | "
                f"{s[4]:13.4g} {s[5]:9.3g} {s[10]:9.3g} {s[6]:5} {s[8]:5}")

    if "--bins" in sys.argv:
        print(f"{'function':8} {'routing':7} {'bin':>11} " + header)
        for key in sorted(stats):
            name, routing, variable, b = key
            print(f"{name:8} {routing:7} {variable + ' 2^' + str(b):>11} " + row(stats[key]))
        suggest(stats)
        return
    print("Worst errors on the same inputs, inside the stable regime (the routine's")
    print("result differs from the formula's) and outside it (identical results).")
    print(f"{'function':8} {'routing':7} {'variable':8} {'regime':7} " + header)
    for key in sorted(groups):
        name, routing, variable, switched = key
        print(f"{name:8} {routing:7} {variable:8} {'inside' if switched else 'outside':7} "
              + row(groups[key]))


def suggest(stats):
    """Per function, build and regime variable: the lowest binade from which
    up the written formula stays within one hair in every bin (both 80-bit
    routings together)."""
    worst = defaultdict(dict)
    for (name, routing, variable, b), s in stats.items():
        build = "f48" if routing == "f48" else "80"
        bins = worst[(name, build, variable)]
        # A fault of the written formula where the routine has a value fails too.
        hairs = math.inf if s[7] > s[8] else s[9]
        bins[b] = max(bins.get(b, 0.0), hairs)
    print()
    print("lowest binade where the written formula stays within a hair from there up:")
    for key in sorted(worst):
        bins = worst[key]
        bound = None
        for b in sorted(bins, reverse=True):
            if bins[b] > 1:
                break
            bound = b
        print(f"  {key[0]:6} {key[1]:4} {key[2]:6} 2^{bound}")


if __name__ == "__main__":
    main()
