// Whole-number and sign functions, the R# generator, the stored pi and the
// steps of the list functions.
#include "calc/numeric/library_common.h"

namespace numora::numeric {

CalcNumber RandomSeed{};

CalcNumber FnRnd(CalcNumber x)
{
    if (x < CalcNumber{})
        return Int(x - Half());
    return Int(x + Half());
}

CalcNumber FnFp(CalcNumber x)
{
    return Frac(x);
}
CalcNumber FnIp(CalcNumber x)
{
    return Int(x);
}
CalcNumber FnAbs(CalcNumber x)
{
    return Abs(x);
}

CalcNumber FnSgn(CalcNumber x)
{
    if (x < CalcNumber{})
        return Whole(-1);
    if (x > CalcNumber{})
        return Whole(1);
    return CalcNumber{};
}

CalcNumber NextRandom()
{
    // Every seed the generator makes lies in 0..1, where Frac changes
    // nothing; a seed loaded from a damaged state file is brought into that
    // range so that the product cannot overflow.
    const CalcNumber seed = Frac(RandomSeed);
    const CalcNumber product = seed * Whole(9821);
    RandomSeed = Frac(product + CalcTraits::RandomStep);
    return RandomSeed;
}

CalcNumber FnPi()
{
    return CalcTraits::Pi;
}

void MinStep(CalcNumber& acc, CalcNumber x, bool first)
{
    if (first || x < acc)
        acc = x;
}

void MaxStep(CalcNumber& acc, CalcNumber x, bool first)
{
    if (first || x > acc)
        acc = x;
}

void SumStep(CalcNumber& acc, CalcNumber x, bool first)
{
    if (first)
        acc = CalcNumber{};
    acc = acc + x;
}

void SquareSumStep(CalcNumber& acc, CalcNumber x, bool first, bool last)
{
    if (first)
        acc = CalcNumber{};
    const CalcNumber square = x * x;
    acc = square + acc;
    if (last)
        acc = CheckedSqrt(acc);
}

} // namespace numora::numeric
