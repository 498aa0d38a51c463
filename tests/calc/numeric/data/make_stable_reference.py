#!/usr/bin/env python3
"""Writes stable_reference.txt: the true values of the functions whose
written formula cancels, loses digits or overflows, at arguments across each
build's stable regime and its bounds, computed once with `bc -l` at 250
decimals (the cancelling formulas) or with mpmath at 200 digits after an
exact rational reduction (angles in degrees and grads, binomial, nCr, hms,
the annuities of large exponents), and kept to 40 significant digits.

Every argument is a binary value given exactly: either a dyadic value that
both number types hold (a significand of at most 40 bits), or the value a
typed decimal constant converts to in one build (its nearest value there), so
that the reference is the true value at the argument the routine receives.

Rows named "bound" give the regime bounds the boundary rows were chosen at.
Row format (one case per line, '|' separated):
    name|unit|build|typed|arguments|reference
build is 80, 48 or both; typed is the decimal text of each argument as typed
(comma separated) when the row stands for a typed line, else '-'; arguments
are hexadecimal significands with a power of two (0x...p-N), comma separated.
Run: python3 make_stable_reference.py > stable_reference.txt
"""
import math
from decimal import Decimal, getcontext
from fractions import Fraction as F

import mpmath

from make_library_reference import run_bc

getcontext().prec = 60

BC_PRELUDE = r"""
scale = 250
pi = 4 * a(1)
define abs(x) { if (x < 0) return -x; return x; }
define sinh(x) { return (e(x) - e(-x)) / 2; }
define tanh(x) { return (e(x) - e(-x)) / (e(x) + e(-x)); }
define asinh(x) {
  if (x < 0) return -l(sqrt(x * x + 1) - x);
  return l(sqrt(x * x + 1) + x);
}
define acosh(x) { return l(sqrt(x * x - 1) + x); }
define atanh(x) { return l((1 + x) / (1 - x)) / 2; }
define asin(x) { return a(x / sqrt(1 - x * x)); }
define acos(x) { return pi / 2 - asin(x); }
define pow(x, y) { return e(y * l(x)); }
define fv(p, r, n) { return (pow(1 + r, n) - 1) * p / r; }
define pv(p, r, n) { return (1 - pow(1 + r, -n)) * p / r; }
define pmt(a, r, n) { return a * r / (1 - pow(1 + r, -n)); }
"""

BITS = {"80": 64, "48": 40}


def nearest(text, build):
    """The value nearest to the decimal text with the build's significand."""
    value = F(Decimal(text))
    if value == 0:
        return value
    bits = BITS[build]
    magnitude = abs(value)
    e = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    while F(2) ** e > magnitude:
        e -= 1
    while F(2) ** (e + 1) <= magnitude:
        e += 1
    scaled = magnitude / F(2) ** (e - bits + 1)
    sig = int(scaled + F(1, 2))  # half away from zero, as both conversions round here
    rounded = sig * F(2) ** (e - bits + 1)
    return rounded if value > 0 else -rounded


def hexadecimal(value):
    """Exact text 0x<significand>p<exponent> of a dyadic value."""
    if value == 0:
        return "0x0p0"
    sign = "-" if value < 0 else ""
    magnitude = abs(value)
    exponent = 0
    while magnitude.denominator != 1:
        magnitude *= 2
        exponent -= 1
    sig = magnitude.numerator
    while sig % 2 == 0 and sig != 0:
        sig //= 2
        exponent += 1
    return f"{sign}0x{sig:x}p{exponent}"


def significand_bits(value):
    """Bits of the odd part of a dyadic value's significand."""
    magnitude = abs(value)
    while magnitude.denominator != 1:
        magnitude *= 2
    sig = magnitude.numerator
    while sig != 0 and sig % 2 == 0:
        sig //= 2
    return sig.bit_length()


def decimal_text(value):
    """Exact decimal expansion of a dyadic value, for bc."""
    sign = "-" if value < 0 else ""
    magnitude = abs(value)
    places = 0
    while magnitude.denominator != 1:
        magnitude *= 10
        places += 1
    digits = str(magnitude.numerator).rjust(places + 1, "0")
    if places == 0:
        return sign + digits
    return f"{sign}{digits[:-places]}.{digits[-places:]}"


def p2(k):
    return F(2) ** k


def on_grid(value, k):
    """value rounded to a multiple of 2^k, so that 1 +- value is a Float48."""
    return F(round(value / p2(k))) * p2(k)


def below(bound):
    """Just inside a bound on a magnitude: the bound less 2^-20 of it."""
    return bound - bound * p2(-20)


def above(bound):
    """Just outside: the bound plus 2^-17 of it."""
    return bound + bound * p2(-17)


# Bounds of the stable regimes, 80-bit and Float48 (calc/numeric/stable_forms.cpp).
SMALL_SINH = (p2(-6), p2(-3))
SMALL_ASINH = (p2(-3), p2(-1))
NEGATIVE_ASINH = (F(-8), F(0))  # Float48: every x < 0, the rows at -1/2
SMALL_ATANH = (p2(-6), p2(-3))
NEAR_ONE_ACOSH = (p2(-7), p2(-5))
NEAR_ONE_ASIN = (p2(-20), p2(-11))
NEAR_ONE_ACOS = (p2(-7), p2(-3))
SMALL_RATE = (p2(-5), p2(-2))
SMALL_EXPONENT = (p2(-6), p2(-3))

RAD = "rad"
DEG = "deg"
ODD = F(0x1A2B3C4D5, 2 ** 32)  # an irregular significand near 1.64
SHORT = F(0x1A2B3, 2 ** 16)  # a shorter one, for distances from 1 that Float48 holds


def magnitude_cases(name, bounds, tiny=True):
    """Tiny and middle arguments of a small-argument regime, both signs, and
    each build's bound: just inside, at it, just outside."""
    values = [ODD * p2(-60), -ODD * p2(-33), ODD * p2(-27), -ODD * p2(-20), ODD * p2(-12),
              -ODD * p2(-9)] if tiny else []
    for bound in bounds:
        values += [below(bound), -below(bound), bound, above(bound)]
    return [(name, RAD, [v]) for v in values]


def near_one_cases(name, bounds, sign=1):
    """Arguments sign * (1 - d) for d from the least step below 1 up to each
    build's bound."""
    distances = [p2(-40), 0x2B3 * p2(-40)] + [on_grid(SHORT * p2(-k), -40)
                                              for k in range(16, 38, 3)]
    for bound in bounds:
        distances += [below(bound), bound, above(bound)]
    return [(name, RAD, [sign * (1 - d)]) for d in distances]


CASES = (
    magnitude_cases("sinh", SMALL_SINH)
    + magnitude_cases("tanh", SMALL_SINH)
    + magnitude_cases("atanh", SMALL_ATANH)
    + magnitude_cases("asinh", SMALL_ASINH)
    + [("asinh", RAD, [v]) for bound in (F(-8), F(-1, 2))
       for v in (bound * (1 + p2(-20)), bound, bound * (1 - p2(-17)))]
    + [("asinh", RAD, [F(v)]) for v in (-1000, -10 ** 9, -10 ** 10, -ODD * 2 ** 40)]
    + [("acosh", RAD, [1 + d]) for d in
       [p2(-39), 0x2B3 * p2(-39)] + [on_grid(SHORT * p2(-k), -39) for k in range(16, 37, 3)]
       + [f(b) for b in NEAR_ONE_ACOSH for f in (below, lambda b: b, above)]]
    + [("acosh", RAD, [F(3)]), ("acosh", RAD, [ODD * 2 ** 30])]
    + near_one_cases("acos", NEAR_ONE_ACOS)
    + near_one_cases("acos", NEAR_ONE_ASIN, -1)
    + near_one_cases("asin", NEAR_ONE_ASIN)
    + near_one_cases("asin", NEAR_ONE_ASIN, -1)
    + [("acos", DEG, [1 - 0x2B3 * p2(-40)]), ("asin", DEG, [-(1 - SHORT * p2(-16))])]
)

ANNUITY = []
for name in ("fv", "pv", "pmt"):
    amount = F(100) if name != "pmt" else F(1000)
    for rate in [ODD * p2(-40), -ODD * p2(-20)] + [
            f(b) for b in SMALL_RATE for f in (below, lambda b: b, above)]:
        ANNUITY.append((name, "-", [amount, rate, F(12)]))
    # Short terms at an ordinary rate, where g n = n ln(1 + 3/64) is small:
    # 5/16 and 3/8 put it just inside and outside 2^-6, 5/2 and 3 around 2^-3.
    for n in [ODD * p2(-30), F(5, 16), F(3, 8), F(5, 2), F(3)]:
        ANNUITY.append((name, "-", [amount, F(3, 64), n]))
    ANNUITY.append((name, "-", [amount, F(3, 64), F(10)]))
CASES += ANNUITY

# The typed lines that show the faults in each build.
TYPED = [
    ("tanh", ["1E-12"]),
    ("sinh", ["1E-15"]),
    ("atanh", ["2E-15"]),
    ("fv", ["100", "1E-12", "360"]),
    ("pmt", ["1000", "1E-12", "10"]),
    ("asinh", ["-1000"]),
    ("acosh", ["1.00000001"]),
    ("asinh", ["-1E9"]),
    ("asinh", ["-1E10"]),
    ("pv", ["100", "0.0001", "12"]),
    ("acos", ["0.9999999"]),
]


# Arguments inside each regime where the written formula shows a wrong
# digit in that build (found by bench/library_cancellation.cpp): for Float48
# the least wrong of the samples, for the 80-bit builds the least wrong by
# more than 0.005 of the last digit (their display rounds through 18 digits).
WITNESSES = [
    ("acos", "48", ["-0x7fff0faf03p-39"]), ("acos", "48", ["0xfee5d0bcc3p-40"]),
    ("acos", "80", ["-0x3fffffffee09de61p-62"]), ("acos", "80", ["0x7ffe78db5310e5a1p-63"]),
    ("acosh", "48", ["0x4117516da9p-38"]), ("acosh", "80", ["0x800255c545979b51p-63"]),
    ("asin", "48", ["0x3fffffa263p-38"]), ("asin", "80", ["-0xffffffff11530c5p-60"]),
    ("asinh", "48", ["-0xf5c94d3d9dp-38"]), ("asinh", "48", ["-0xb6c3114793p-44"]),
    ("asinh", "80", ["-0x179d79eb65cf823fp-55"]), ("asinh", "80", ["0x2a3ec3e1711cb753p-74"]),
    ("atanh", "48", ["0x8d3f4e8fb7p-45"]), ("atanh", "80", ["-0xdffa01d10add38e5p-76"]),
    ("fv", "48", ["0x19p2", "0x568dd6c99fp-44", "-0xb7445f2ca5p-42"]),
    ("fv", "48", ["0x19p2", "-0xe5bc2884f7p-47", "0x1bp2"]),
    ("fv", "80", ["0x19p2", "-0x4f88e54e2ab912d1p-66", "0xfb5634bc8fb113e3p-68"]),
    ("fv", "80", ["0x19p2", "0x20c3cbed35649f95p-70", "0x15fp0"]),
    ("pmt", "48", ["0x19p2", "-0x47086db687p-40", "0x40ea4dca79p-40"]),
    ("pmt", "48", ["0x19p2", "0x8a371710f9p-47", "0x55p1"]),
    ("pmt", "80", ["0x19p2", "0xe7a773513bf67b01p-71", "-0x614831d3f40dfce7p-67"]),
    ("pmt", "80", ["0x19p2", "0xd0a4b20cd6a3c0f3p-75", "0x1p4"]),
    ("pv", "48", ["0x19p2", "0x1cc830e541p-39", "-0x70b1d0bb41p-41"]),
    ("pv", "48", ["0x19p2", "-0x25a31651c1p-46", "0x21p1"]),
    ("pv", "80", ["0x19p2", "-0x6a9c42661b75f8fdp-67", "-0x268fbae3acd3863dp-68"]),
    ("pv", "80", ["0x19p2", "-0x490b620c1918ef09p-75", "0x10dp0"]),
    ("sinh", "48", ["0x9a562f5ab3p-45"]), ("sinh", "80", ["-0xa7c677b70acb806bp-75"]),
    ("tanh", "48", ["-0x3081b80ab1p-42"]), ("tanh", "80", ["0xf3216cfea00d3d97p-76"]),
]


def from_hexadecimal(text):
    """The value of a 0x<significand>p<exponent> text."""
    negative = text.startswith("-")
    sig, exponent = text.lstrip("-")[2:].split("p")
    value = int(sig, 16) * p2(int(exponent))
    return -value if negative else value


# ---- Regimes reduced or scaled rather than cancelling (mpmath) -------------

SMALL_PROBABILITY = (p2(-1), p2(-1))
LARGE_EXPONENT = (p2(14), p2(1))
LARGE_ASINH = (p2(8190), p2(62))
TINY_ANGLE = (p2(-16380), p2(-125))
GRAD = "grad"
QUARTER = {DEG: 90, GRAD: 100}

mpmath.mp.dps = 200


def mp(value):
    return mpmath.mpf(value.numerator) / value.denominator


def angle_radians(x, unit):
    """x in the unit reduced exactly modulo a turn, then in radians."""
    turn = 4 * QUARTER[unit]
    rest = x - turn * (x // turn)
    return mp(rest) * mpmath.pi / (2 * QUARTER[unit])


def carried_hms(x, build):
    """hms at the exact x: the written split, a 60 within the hair carried."""
    sign = -1 if x < 0 else 1
    x = abs(x)
    h = x.numerator // x.denominator
    m = (x - h) * 60
    m = m.numerator // m.denominator
    s = (x - h) * 3600 - m * 60
    digits = 15 if build == "80" else 11
    joined = h + F(m, 100) + s / 10000
    # Half a unit of the last digit ALL shows of the result, in seconds.
    hair = F(10) ** (math.floor(math.log10(joined)) - digits + 1) / 2 * 10000
    if 60 - s < hair:
        m, s = m + 1, F(0)
    if m == 60:
        h, m = h + 1, 0
    return sign * (h + F(m, 100) + s / 10000)


def mp_reference(name, unit, build, args):
    if name in ("sin", "cos", "tan"):
        r = angle_radians(args[0], unit)
        return {"sin": mpmath.sin, "cos": mpmath.cos, "tan": mpmath.tan}[name](r)
    if name in ("asin", "atan"):
        f = mpmath.asin if name == "asin" else mpmath.atan
        return f(mp(args[0])) * 2 * QUARTER[unit] / mpmath.pi
    if name == "asinh":
        return mpmath.asinh(mp(args[0]))
    if name == "acosh":
        return mpmath.acosh(mp(args[0]))
    if name == "binomial":
        p, n, y = mp(args[0]), int(args[1]), int(args[2])
        return mpmath.fsum(math.comb(n, i) * p ** i * (1 - p) ** (n - i) for i in range(y + 1))
    if name == "hms":
        return mp(carried_hms(args[0], build))
    amount, rate, n = (mp(a) for a in args)
    grown = (1 + rate) ** n
    if name == "fv":
        return (grown - 1) * amount / rate
    if name == "pv":
        return (1 - 1 / grown) * amount / rate
    return amount * rate / (1 - 1 / grown)


def converts_exactly(text, build):
    """Whether the constant converts to its nearest value: its power of ten
    exact in the build (the conversion rounds once), else not promised."""
    scale = int(text.split("E")[1]) if "E" in text else 0
    return abs(scale) <= (27 if build == "80" else 17)


def typed(name, unit, build, *texts):
    shown = ",".join(texts) if all(converts_exactly(t, build) for t in texts) else "-"
    return (name, unit, build, shown, [nearest(t, build) for t in texts])


def exact(name, unit, build, *values):
    return (name, unit, build, "-", [F(v) for v in values])


def angle_rows():
    out = []
    for unit in (DEG, GRAD):
        q = QUARTER[unit]
        eighth = F(q, 2)
        dyadic = [eighth, eighth * (1 + p2(-20)), -eighth * (1 + p2(-20)), eighth + 1,
                  q - p2(-20), q + SHORT, 2 * q - p2(-20), -(2 * q - SHORT), 3 * q + p2(-20),
                  3 * q + eighth, 4 * q - SHORT, 4 * q + p2(-18), 8 * q + SHORT * 3,
                  ODD * p2(30), -ODD * p2(39), F(5 * q) * p2(100) * 3 + p2(98)]
        for name in ("sin", "cos", "tan"):
            out += [exact(name, unit, "both", v) for v in dyadic]
            out += [typed(name, unit, b, t) for b in ("80", "48")
                    for t in ("1E10", "3.6E12", "123456.789", "1E30", "-7.77E25")]
            out += [typed(name, unit, "80", t) for t in ("1E4000", "-3.3E2001")]
            out += [exact(name, unit, "80", F(2 * q) * 3 - p2(-40), ODD * p2(62) + 1,
                          F(q) * 2 ** 40 + SHORT)]
    # Ten degrees short of the half turn by 2^-20: sin(180 - 1/1048576).
    out.append(exact("sin", DEG, "both", 180 - p2(-20)))
    return out


def tiny_angle_rows():
    out = []
    for unit in (DEG, GRAD):
        for name in ("asin", "atan"):
            out += [typed(name, unit, "48", t) for t in ("6E-39", "-3E-38", "1E-37")]
            for build, bound in zip(("80", "48"), TINY_ANGLE):
                out += [exact(name, unit, build, v) for v in (below(bound), -bound, above(bound))]
            out += [typed(name, unit, "80", t) for t in ("1E-4931", "-2.5E-4930")]
    return out


def large_asinh_rows():
    out = []
    for name in ("asinh", "acosh"):
        for build, bound in zip(("80", "48"), LARGE_ASINH):
            out += [exact(name, RAD, build, v) for v in (below(bound), bound, above(bound))]
        out += [typed(name, RAD, "80", t) for t in ("1E2467", "1E4932", "3E3000")]
        out += [typed(name, RAD, "48", t) for t in ("1E19", "1.7E38", "3E25")]
    out += [typed("asinh", RAD, "80", "-1E2467"), typed("asinh", RAD, "48", "-1E30")]
    # Float48 below zero, by its odd symmetry from -1/2 down.
    out += [exact("asinh", RAD, "48", v) for v in
            (-F(1, 2), -F(3, 4) - SHORT * p2(-12), -ODD, -(2 - p2(-30)), -F(2), -ODD * 3)]
    out += [typed("asinh", RAD, "48", t) for t in ("-0.6", "-1.3", "-1.999")]
    return out


def binomial_rows():
    out = [typed("binomial", "-", b, "1E-9", "1000000", "0") for b in ("80", "48")]
    out += [typed("binomial", "-", b, "0.001", "1000", "3") for b in ("80", "48")]
    out += [typed("binomial", "-", b, "0.0001", "20000", "5") for b in ("80", "48")]
    for build, bound in zip(("80", "48"), SMALL_PROBABILITY):
        # Few trials: the term's Exp(i a + (n - i) b) keeps its own rounding,
        # about |i a + (n - i) b| / 2 units in the last place, whatever b is.
        out += [exact("binomial", "-", build, v, 8, 3) for v in
                (below(bound), bound, above(bound), bound * ODD * p2(-10))]
    out += [exact("binomial", "-", "both", ODD * p2(-40), 12345, 1)]
    return out


def hms_rows():
    out = []
    for build in ("80", "48"):
        bits = BITS[build]
        ulp = p2(-bits + 1)  # of values in [1, 2)
        for whole in (F(105, 100), F(2), F(1, 20), F(2359, 100) + F(41, 60 * 100)):
            near = nearest(str(Decimal(whole.numerator) / Decimal(whole.denominator)), build)
            ulp_here = ulp * p2(math.floor(math.log2(near)))
            for k in (-3, -1, 0, 1):
                out.append(("hms", "-", build, "-", [near + k * ulp_here]))
        out += [typed("hms", "-", build, t) for t in ("1.05", "-1.05", "1.0499999", "23.9999999")]
        out += [("hms", "-", build, "-", [v]) for v in (F(3) - p2(-30), -(F(5) - p2(-27)))]
    return out


def annuity_rows():
    out = []
    for name in ("fv", "pv", "pmt"):
        amount = "1" if name != "pmt" else "1000"
        for rate, n in (("0.3", "300"), ("0.25", "100"), ("0.5", "200"), ("1.5", "90"),
                        ("-0.3", "100"), ("0.05", "41"), ("0.05", "40"), ("0.3", "300.5"),
                        ("0.3", "-200"), ("0.002", "20000"), ("7", "-40.25")):
            out.append(typed(name, "-", "48", amount, rate, n))
        # g n at the bound, and a rate at the bound of the small rates.
        g = math.log1p(0.25)
        for n in (F(2) / F(g) * (1 + p2(-10)), F(2) / F(g) * (1 - p2(-10))):
            out.append((name, "-", "48", "-", [F(int(amount)), F(1, 4), on_grid(n, -20)]))
    return out


MP_ROWS = (angle_rows() + tiny_angle_rows() + large_asinh_rows() + binomial_rows() + hms_rows()
           + annuity_rows())


# The bounds as the routines hold them, by field name, so that the test can
# check that the boundary rows above still sit at them.
BOUNDS = [
    ("small_sinh", SMALL_SINH), ("small_asinh", SMALL_ASINH),
    ("negative_asinh", NEGATIVE_ASINH), ("small_atanh", SMALL_ATANH),
    ("near_one_acosh", NEAR_ONE_ACOSH), ("near_one_asin", NEAR_ONE_ASIN),
    ("near_one_acos", NEAR_ONE_ACOS), ("small_rate", SMALL_RATE),
    ("small_exponent", SMALL_EXPONENT), ("small_probability", SMALL_PROBABILITY),
    ("large_exponent", LARGE_EXPONENT), ("large_asinh", LARGE_ASINH),
    ("tiny_angle", TINY_ANGLE),
]


def rows():
    out = [(name, unit, "both", "-", args) for name, unit, args in CASES]
    for name, build, args in WITNESSES:
        unit = "-" if name in ("fv", "pv", "pmt") else RAD
        out.append((name, unit, build, "-", [from_hexadecimal(a) for a in args]))
    for build in ("80", "48"):
        for name, typed in TYPED:
            unit = "-" if name in ("fv", "pv", "pmt") else RAD
            out.append((name, unit, build, ",".join(typed), [nearest(t, build) for t in typed]))
    return out


def main():
    table = rows()
    for name, unit, build, typed, args in table + MP_ROWS:
        for a in args:
            limit = 2 ** 16384 if build == "80" else 2 ** 127
            assert a == 0 or abs(a) < limit, (name, a)
            assert build != "both" or a == 0 or abs(a) < 2 ** 126, (name, a)
            assert significand_bits(a) <= (64 if build == "80" else 40), (name, build, a)
    program = BC_PRELUDE
    for name, unit, build, typed, args in table:
        call = f"{name}({', '.join(decimal_text(a) for a in args)})"
        program += f"{call} * 180 / pi\n" if unit == DEG else f"{call}\n"
    values = run_bc(program, len(table))
    for name, unit, build, typed, args in MP_ROWS:
        value = mp_reference(name, unit, build, args)
        values.append("0" if value == 0 else mpmath.nstr(value, 60, min_fixed=1, max_fixed=0))
    table += MP_ROWS
    print("# name|unit|build|typed|arguments|reference (generated by make_stable_reference.py"
          " with bc -l)")
    print("# the regime bounds the boundary rows sit at: bound|field|build|-|value|-")
    for field, pair in BOUNDS:
        for build, bound in zip(("80", "48"), pair):
            print(f"bound|{field}|{build}|-|{hexadecimal(bound)}|-")
    for (name, unit, build, typed, args), value in zip(table, values):
        reference = format(Decimal(value), ".39e") if Decimal(value) != 0 else "0." + "0" * 39 + "e+0"
        arguments = ",".join(hexadecimal(a) for a in args)
        print(f"{name}|{unit}|{build}|{typed}|{arguments}|{reference}")


if __name__ == "__main__":
    main()
