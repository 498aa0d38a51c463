#!/usr/bin/env python3
"""Judges the Float48 samples of number_accuracy_sweep against a 60-digit
reference (python's decimal module; sin, cos and atan by their series).
Sin reduces its argument exactly as Float48 does, modulo the stored 2 pi and
by quadrants of the stored pi/2, so the reference is the sine of the same
reduced angle; Cos is Sin of the Float48 difference stored pi/2 - x.
Errors are in units of the 40-bit last place of the reference value."""
import sys
from decimal import Decimal as D, getcontext
from fractions import Fraction as F

getcontext().prec = 60
STORED_HALF_PI = F(0xC90FDAA221, 2 ** 39)  # 81 21 A2 DA 0F 49


def dec(f):
    return D(f.numerator) / D(f.denominator)


def series_sin(x):
    s, t, k = D(0), x, 1
    while abs(t) > D(10) ** -58:
        s += t
        t = -t * x * x / ((k + 1) * (k + 2))
        k += 2
    return s


def series_cos(x):
    s, t, k = D(0), D(1), 0
    while abs(t) > D(10) ** -58:
        s += t
        t = -t * x * x / ((k + 1) * (k + 2))
        k += 2
    return s


def series_atan(x):
    if x < 0:
        return -series_atan(-x)
    if x > 1:
        return PI / 2 - series_atan(1 / x)
    halvings = 0
    while x > D("0.1"):
        x = x / (1 + (1 + x * x).sqrt())
        halvings += 1
    s, t, k = D(0), x, 0
    while abs(t) > D(10) ** -58:
        s += t / (2 * k + 1) * (1 if k % 2 == 0 else -1)
        t *= x * x
        k += 1
    return s * (2 ** halvings)


PI = 4 * series_atan(D(1))


def stored_sin(x):
    r = abs(x) % (4 * STORED_HALF_PI)
    quadrant = 0
    while quadrant < 3 and r >= (quadrant + 1) * STORED_HALF_PI:
        quadrant += 1
    t = dec(r - quadrant * STORED_HALF_PI)
    v = series_cos(t) if quadrant % 2 else series_sin(t)
    if quadrant >= 2:
        v = -v
    return -v if x < 0 else v


def reference(name, x, extra):
    if name == "sqrt":
        return dec(x).sqrt()
    if name == "ln":
        return dec(x).ln()
    if name == "exp":
        return dec(x).exp()
    if name == "sin":
        return stored_sin(x)
    if name == "cos":
        return stored_sin(extra)
    return series_atan(dec(x))


def ulp(value):
    """The 40-bit last place of the binade holding value."""
    v = abs(value)
    if v == 0:
        return None
    e = 0
    f = F(v)
    while f >= 2:
        f /= 2
        e += 1
    while f < 1:
        f *= 2
        e -= 1
    return F(2) ** (e - 39)


def main():
    stats = {}
    for line in sys.stdin:
        parts = line.split()
        name = parts[0]
        n = [int(p) for p in parts[1:]]
        x = F(n[0]) * F(2) ** n[1]
        y = F(n[2]) * F(2) ** n[3]
        extra = F(n[4]) * F(2) ** n[5] if len(n) > 4 else None
        ref = F(reference(name, x, extra))
        step = ulp(ref)
        err = 0.0 if step is None else float(abs(y - ref) / step)
        s = stats.setdefault(name, [0, 0.0, 0, 0])
        s[0] += 1
        s[1] = max(s[1], err)
        s[2] += err > 0.5  # not correctly rounded
        s[3] += err > 1.0
    print("function  samples  max_error_ulp  above_half_ulp  above_one_ulp")
    worst = 0.0
    for name, (count, max_err, half, one) in stats.items():
        print(f"{name:8} {count:8} {max_err:14.3f} {half:15} {one:14}")
        worst = max(worst, max_err)
    return 0 if worst <= 1.0 else 1


if __name__ == "__main__":
    sys.exit(main())
