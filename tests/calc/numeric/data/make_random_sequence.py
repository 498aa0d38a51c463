#!/usr/bin/env python3
"""Prints the first values of the R# generator, seed = Frac(seed * 9821 +
0.211327), from a seed of 0: in exact arithmetic and in exact rational
models of each build's rounding (round to nearest even on 64 bits with the
80-bit image of 0.211327; half away from zero on 40 bits with the Float48
image). Each step multiplies the error of the stored constant by 9821, so
the builds part from the exact sequence after a few values: these are the
values the tests expect.
"""
from fractions import Fraction as F
import math


def round_bits(x, bits, ties_even):
    if x == 0:
        return x
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = 0
    while F(2) ** e > a:
        e -= 1
    while F(2) ** (e + 1) <= a:
        e += 1
    q = a / F(2) ** (e - bits + 1)
    n = math.floor(q)
    rest = q - n
    if rest > F(1, 2) or (rest == F(1, 2) and (not ties_even or n % 2 == 1)):
        n += 1
    return sign * n * F(2) ** (e - bits + 1)


def frac(x):
    return x - (math.floor(x) if x >= 0 else math.ceil(x))


def sequence(constant, bits, ties_even, count=4):
    seed = F(0)
    values = []
    for _ in range(count):
        if bits:
            product = round_bits(seed * 9821, bits, ties_even)
            seed = frac(round_bits(product + constant, bits, ties_even))
        else:
            seed = frac(seed * 9821 + constant)
        values.append(f"{float(seed):.6f}")
    return values


def main():
    exact = F(211327, 10**6)
    image80 = F(0xD8661AE70C1333B9, 2**64) * F(2) ** (0x3FFC - 0x3FFF + 1)
    image48 = round_bits(exact, 40, False)
    print("exact  ", sequence(exact, None, False))
    print("80-bit ", sequence(image80, 64, True))
    print("Float48", sequence(image48, 40, False))


if __name__ == "__main__":
    main()
