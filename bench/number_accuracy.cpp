// Samples the Float48 elementary functions over their domains and prints
// each argument and result exactly (integer significand and power of two),
// one line per sample, for number_accuracy_reference.py to judge against a
// high-precision reference. Cos lines add the Sin argument it is defined by
// (the stored pi/2 minus x, as Float48 subtracts it).
// Run: number_accuracy_sweep [samples] | python3 number_accuracy_reference.py
#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace numora::numeric;

struct Exact {
    long long sig; // signed, |sig| < 2^40
    int exp;
};

Exact Decompose(Float48 n)
{
    if (IsZero(n))
        return {0, 0};
    long long sig = 1LL << 39;
    for (int i = 5; i >= 1; --i)
        sig |= static_cast<long long>(n.bytes[i] & (i == 5 ? 0x7F : 0xFF)) << (8 * (i - 1));
    return {IsNegative(n) ? -sig : sig, n.bytes[0] - 129 - 39};
}

std::uint64_t Mix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A Float48 with log2|x| uniform in [low, high) (and a random sign when asked).
Float48 Sample(std::uint64_t& state, double low, double high, bool both_signs)
{
    std::uint64_t r = Mix(state);
    double e = low + (high - low) * static_cast<double>(r >> 11) * 0x1p-53;
    int whole = static_cast<int>(std::floor(e));
    Float48 n;
    n.bytes[0] = static_cast<std::uint8_t>(129 + whole);
    std::uint64_t fraction = static_cast<std::uint64_t>(std::ldexp(std::exp2(e - whole) - 1, 39));
    fraction ^= Mix(state) >> 52; // vary the low bits
    fraction &= (1ULL << 39) - 1;
    for (int i = 1; i <= 5; ++i)
        n.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    if (both_signs && (r & 1) != 0)
        n.bytes[5] |= 0x80;
    return n;
}

void Print(const char* name, Float48 x, Float48 y)
{
    Exact a = Decompose(x);
    Exact b = Decompose(y);
    std::printf("%s %lld %d %lld %d", name, a.sig, a.exp, b.sig, b.exp);
}

template <typename F>
void Sweep(const char* name, F fn, int samples, double low, double high, bool both_signs,
           std::uint64_t seed)
{
    for (int i = 0; i < samples; ++i) {
        Float48 x = Sample(seed, low, high, both_signs);
        try {
            Float48 y = fn(x);
            Print(name, x, y);
            if (name[0] == 'c') {
                Exact u = Decompose(NumberTraits<Float48>::HalfPi - x);
                std::printf(" %lld %d", u.sig, u.exp);
            }
            std::printf("\n");
        } catch (const Fault&) {
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    int samples = argc > 1 ? std::atoi(argv[1]) : 20000;
    TrapArmed = true;
    Sweep(
        "sqrt", [](Float48 x) { return Sqrt(x); }, samples, -128, 127, false, 1);
    Sweep(
        "ln", [](Float48 x) { return Ln(x); }, samples, -128, 127, false, 2);
    Sweep(
        "exp", [](Float48 x) { return Exp(x); }, samples, -20, 6.46, true, 3);
    Sweep(
        "sin", [](Float48 x) { return Sin(x); }, samples, -30, 127, true, 4);
    Sweep(
        "cos", [](Float48 x) { return Cos(x); }, samples, -30, 127, true, 5);
    Sweep(
        "atan", [](Float48 x) { return ArcTan(x); }, samples, -128, 127, true, 6);
    return 0;
}
