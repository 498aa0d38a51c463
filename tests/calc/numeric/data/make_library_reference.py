#!/usr/bin/env python3
"""Writes library_reference.txt: the true values of the numeric library's
functions at chosen arguments, computed once with `bc -l` at 150 decimals and kept to 30 significant
digits.

Row format (one case per line, '|' separated):
    name|unit|arguments|reference|digits80|digits48
unit is rad, deg, grad or '-' (no angle); digits80 and digits48 are the
significant digits each build must agree to, 0 where that build faults
instead (those cases are checked elsewhere).
Run: python3 make_library_reference.py > library_reference.txt
"""
import subprocess
from decimal import Decimal

BC_PRELUDE = r"""
scale = 150
pi = 4 * a(1)
define abs(x) { if (x < 0) return -x; return x; }
define int(x) { auto s; s = scale; scale = 0; x = x / 1; scale = s; return x; }
define pow(x, y) { return e(y * l(x)); }
define tan(x) { return s(x) / c(x); }
define asin(x) { return a(x / sqrt(1 - x * x)); }
define acos(x) { return pi / 2 - asin(x); }
define atn2(x, y) {
  auto r;
  r = a(y / x);
  if (x < 0) { if (y > 0) r = r + pi else r = r - pi; }
  return r;
}
define sinh(x) { return (e(x) - e(-x)) / 2; }
define cosh(x) { return (e(x) + e(-x)) / 2; }
define tanh(x) { return sinh(x) / cosh(x); }
define asinh(x) { return l(sqrt(x * x + 1) + x); }
define acosh(x) { return l(sqrt(x * x - 1) + x); }
define atanh(x) { return l((1 + x) / (1 - x)) / 2; }
define fact(n) { auto r, i; r = 1; for (i = 2; i <= n; i++) r = r * i; return r; }
define ncr(n, k) { return fact(n) / (fact(k) * fact(n - k)); }
define poisson(m, y) {
  auto s, i; s = 0;
  for (i = 0; i <= y; i++) s = s + e(-m) * m ^ i / fact(i);
  return s;
}
define binomial(p, n, y) {
  auto s, i; s = 0;
  for (i = 0; i <= y; i++) s = s + ncr(n, i) * p ^ i * (1 - p) ^ (n - i);
  return s;
}
define snormal(x) {
  auto t, s, k, v;
  /* the exact series of the normal integral, then six decimals half up */
  s = 0; t = x; k = 0;
  while (abs(t) > 10 ^ -50) {
    s = s + t / (2 * k + 1);
    k = k + 1;
    t = -t * x * x / (2 * k);
  }
  v = s / sqrt(2 * pi) * 10 ^ 6;
  if (v < 0) return -int(-v + 0.5) / 10 ^ 6;
  return int(v + 0.5) / 10 ^ 6;
}
define fv(p, r, n) { return (pow(1 + r, n) - 1) * p / r; }
define pv(p, r, n) { return (1 - pow(1 + r, -n)) * p / r; }
define pmt(a, r, n) { return a * r / (1 - pow(1 + r, -n)); }
define hms(x) {
  auto h, m, s;
  h = int(x); m = int((x - h) * 60); s = (x - h) * 3600 - m * 60;
  return h + m / 100 + s / 10000;
}
define hr(h, m, s) { return h + (m + s / 60) / 60; }
"""

# (name, unit, arguments, bc expression of the true value, digits80, digits48)
RAD = "rad"
DEG = "deg"
GRAD = "grad"
CASES = [
    ("sin", RAD, "0.5", "s(0.5)"),
    ("sin", RAD, "2", "s(2)"),
    ("sin", RAD, "-1.3", "s(-1.3)"),
    ("cos", RAD, "0.5", "c(0.5)"),
    ("cos", RAD, "2.5", "c(2.5)"),
    ("tan", RAD, "1", "tan(1)"),
    ("tan", RAD, "-0.7", "tan(-0.7)"),
    ("asin", RAD, "0.3", "asin(0.3)"),
    ("asin", RAD, "-0.9", "asin(-0.9)"),
    ("acos", RAD, "0.3", "acos(0.3)"),
    ("acos", RAD, "-0.6", "acos(-0.6)"),
    ("atan", RAD, "2", "a(2)"),
    ("atan", RAD, "-0.2", "a(-0.2)"),
    ("atn2", RAD, "-3,4", "atn2(-3, 4)"),
    ("atn2", RAD, "2,-7", "atn2(2, -7)"),
    ("sin", DEG, "47", "s(47 * pi / 180)"),
    ("cos", DEG, "123", "c(123 * pi / 180)"),
    ("tan", DEG, "33", "tan(33 * pi / 180)"),
    ("asin", DEG, "0.25", "asin(0.25) * 180 / pi"),
    ("acos", DEG, "0.75", "acos(0.75) * 180 / pi"),
    ("atan", DEG, "5", "a(5) * 180 / pi"),
    ("atn2", DEG, "-2,-3", "atn2(-2, -3) * 180 / pi"),
    ("sin", GRAD, "37", "s(37 * pi / 200)"),
    ("cos", GRAD, "150", "c(150 * pi / 200)"),
    ("atan", GRAD, "0.5", "a(0.5) * 200 / pi"),
    ("sinh", "-", "0.75", "sinh(0.75)"),
    ("sinh", "-", "-3", "sinh(-3)"),
    ("cosh", "-", "1.5", "cosh(1.5)"),
    ("tanh", "-", "0.4", "tanh(0.4)"),
    ("asinh", "-", "2.5", "asinh(2.5)"),
    ("acosh", "-", "3", "acosh(3)"),
    ("atanh", "-", "0.3", "atanh(0.3)"),
    ("ln", "-", "7", "l(7)"),
    ("ln", "-", "0.02", "l(0.02)"),
    ("exp", "-", "3.7", "e(3.7)"),
    ("exp", "-", "-2.5", "e(-2.5)"),
    ("exp", "-", "-100", "e(-100)", 15, 0),
    ("log", "-", "345", "l(345) / l(10)"),
    ("lg", "-", "0.3", "l(0.3) / l(2)"),
    ("sqr", "-", "2", "sqrt(2)"),
    ("sqr", "-", "12345.678", "sqrt(12345.678)"),
    ("deg", "-", "1.2", "1.2 * 180 / pi"),
    ("rad", "-", "77", "77 * pi / 180"),
    ("^", "-", "2,0.5", "sqrt(2)"),
    ("^", "-", "1.5,-2.3", "pow(1.5, -2.3)"),
    ("^", "-", "-2,5", "-32"),
    ("^", "-", "3,40", "3 ^ 40"),
    ("^", "-", "10,-39", "10 ^ -39", 15, 0),
    ("%", "-", "7.5,2", "1.5"),
    ("%", "-", "10,3", "1"),
    ("snormal", "-", "0.5", "snormal(0.5)"),
    ("snormal", "-", "1.96", "snormal(1.96)"),
    ("snormal", "-", "-2.3", "snormal(-2.3)"),
    ("snormal", "-", "3.1", "snormal(3.1)"),
    ("snormal", "-", "4.9", "snormal(4.9)"),
    ("poisson", "-", "2,2", "poisson(2, 2)"),
    ("poisson", "-", "4.5,7", "poisson(4.5, 7)"),
    ("poisson", "-", "10,3", "poisson(10, 3)"),
    ("poisson", "-", "89,1", "poisson(89, 1)", 15, 0),
    ("binomial", "-", "0.5,2,1", "binomial(0.5, 2, 1)"),
    ("binomial", "-", "0.3,10,4", "binomial(0.3, 10, 4)"),
    # Float48: Exp of i ln p + (n - i) ln(1 - p), a sum near -20, carries its
    # absolute rounding as a relative error of the term.
    ("binomial", "-", "0.6,30,20", "binomial(0.6, 30, 20)", 15, 10),
    ("binomial", "-", "0.9,50,45", "binomial(0.9, 50, 45)", 15, 0),
    ("binomial", "-", "0.5,200,100", "binomial(0.5, 200, 100)", 15, 0),
    ("fv", "-", "100,0.05,10", "fv(100, 0.05, 10)"),
    # Float48: ln(rate + 1) forms rate + 1 first, losing the low bits of a
    # small rate; n times that error shows in the result.
    ("fv", "-", "250,0.0075,360", "fv(250, 0.0075, 360)", 15, 9),
    ("pv", "-", "100,0.05,10", "pv(100, 0.05, 10)", 15, 10),
    ("pv", "-", "1200,0.01,-12.5", "pv(1200, 0.01, -12.5)"),
    ("pmt", "-", "1000,0.05,10", "pmt(1000, 0.05, 10)"),
    ("pmt", "-", "200000,0.004,300", "pmt(200000, 0.004, 300)", 15, 9),
    ("hms", "-", "2.345", "hms(2.345)"),
    ("hms", "-", "7.7777", "hms(7.7777)"),
    ("hr", "-", "2,20,42", "hr(2, 20, 42)"),
    ("hr", "-", "13,7,33.5", "hr(13, 7, 33.5)"),
]


def run_bc(program, count):
    """The `count` values a bc -l program prints, one per line."""
    out = subprocess.run(["bc", "-l"], input=program, capture_output=True, text=True,
                         check=True).stdout
    # bc breaks long numbers with a backslash-newline.
    values = out.replace("\\\n", "").split()
    assert len(values) == count, (len(values), count)
    return values


def main():
    values = run_bc(BC_PRELUDE + "".join(f"{case[3]}\n" for case in CASES), len(CASES))
    print("# name|unit|arguments|reference|digits80|digits48 (generated by"
          " make_library_reference.py with bc -l)")
    for case, value in zip(CASES, values):
        digits80, digits48 = case[4:] if len(case) > 4 else (15, 11)
        reference = format(Decimal(value), ".29e")
        print(f"{case[0]}|{case[1]}|{case[2]}|{reference}|{digits80}|{digits48}")


if __name__ == "__main__":
    main()
