// The 80-bit primitives on the host's x87. Operands are read from volatile
// copies after FNCLEX and results written to volatile storage before FNSTSW,
// so the compiler can neither fold an operation away nor move it outside the
// window in which its exception flags are collected.
#include "calc/numeric/x87.h"

#include "calc/numeric/soft80.h"

#include <cstring>

namespace numora::numeric::x87 {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Invalid, zero divide, overflow: the exceptions that fault. The others
// (precision, underflow, denormal) are left to accumulate, since FNCLEX
// costs several times the operation itself.
constexpr std::uint16_t FaultBits = 0x0D;
constexpr std::uint16_t C0Bit = 0x0100;
constexpr std::uint16_t C1Bit = 0x0200;
constexpr std::uint16_t C2Bit = 0x0400;
constexpr std::uint16_t C3Bit = 0x4000;
constexpr std::uint16_t RoundingBits = 0x0C00;

long double Load(const Number80& n)
{
    long double v = 0;
    std::memcpy(&v, n.bytes.data(), n.bytes.size());
    return v;
}

Number80 Store(long double v)
{
    Number80 n;
    std::memcpy(n.bytes.data(), &v, n.bytes.size());
    return n;
}

// FNSTSW AX: the status word into a register, cheaper than into memory.
std::uint16_t ReadStatus()
{
    std::uint16_t sw = 0;
    asm volatile("fnstsw %%ax" : "=a"(sw)::"memory");
    return sw;
}

void ClearFaultFlags(std::uint16_t sw)
{
    if ((sw & FaultBits) != 0)
        asm volatile("fnclex" ::: "memory");
}

// Runs `op`, which performs one operation and returns the status word read
// right after it, and reports the operation's fault flags, leaving them clear.
// The flags are not cleared before (reading them first costs as much as the
// operation): when a fault flag shows, which may be one a foreign operation
// left, they are cleared and the operation, which depends only on its
// operands, runs once more, so the flags reported are its own.
template <typename Op> void Guarded(std::uint16_t& flags, Op op)
{
    std::uint16_t sw = op();
    if ((sw & FaultBits) != 0) {
        asm volatile("fnclex" ::: "memory");
        sw = op();
    }
    flags |= sw & FaultBits;
    ClearFaultFlags(sw);
}

// Runs op on the x87 register value of `a` inside the flag window.
template <typename Op> Number80 Unary(const Number80& a, std::uint16_t& flags, Op op)
{
    volatile long double x = Load(a);
    volatile long double r = 0;
    Guarded(flags, [&] {
        r = op(static_cast<long double>(x));
        return ReadStatus();
    });
    return Store(r);
}

long double RoundRegister(long double v)
{
    asm volatile("frndint" : "+t"(v));
    return v;
}

// FRNDINT with the rounding control set to chop for this one instruction.
long double ChopRegister(long double v)
{
    std::uint16_t saved = 0;
    asm volatile("fnstcw %0" : "=m"(saved)::"memory");
    std::uint16_t chop = saved | RoundingBits;
    asm volatile("fldcw %0" ::"m"(chop) : "memory");
    asm volatile("frndint" : "+t"(v));
    asm volatile("fldcw %0" ::"m"(saved) : "memory");
    return v;
}

std::int32_t StoreInt32(long double v)
{
    std::int32_t i = 0;
    asm volatile("fistpl %0" : "=m"(i) : "t"(v) : "st");
    return i;
}

} // namespace

bool Available()
{
    return true;
}

void Reset()
{
    asm volatile("fninit" ::: "memory");
}

std::uint16_t ProbeControlWord()
{
    std::uint16_t word = 0;
    asm volatile("fninit\n\tfnstcw %0" : "=m"(word)::"memory");
    return word;
}

// The four operations each run as one block, up to FNSTSW, on the
// images in memory: b is pushed first, so the operation is st(0) op= st(1)
// with st(0) = a, and both are popped again.
Number80 Add(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Number80 r;
    Guarded(flags, [&] {
        std::uint16_t sw = 0;
        asm volatile("fldt %2\n\tfldt %3\n\tfadd %%st(1), %%st\n\t"
                     "fstpt %0\n\tfstp %%st(0)\n\tfnstsw %%ax"
                     : "=m"(r), "=a"(sw)
                     : "m"(b), "m"(a)
                     : "st", "st(1)");
        return sw;
    });
    return r;
}

Number80 Sub(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Number80 r;
    Guarded(flags, [&] {
        std::uint16_t sw = 0;
        asm volatile("fldt %2\n\tfldt %3\n\tfsub %%st(1), %%st\n\t"
                     "fstpt %0\n\tfstp %%st(0)\n\tfnstsw %%ax"
                     : "=m"(r), "=a"(sw)
                     : "m"(b), "m"(a)
                     : "st", "st(1)");
        return sw;
    });
    return r;
}

Number80 Mul(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Number80 r;
    Guarded(flags, [&] {
        std::uint16_t sw = 0;
        asm volatile("fldt %2\n\tfldt %3\n\tfmul %%st(1), %%st\n\t"
                     "fstpt %0\n\tfstp %%st(0)\n\tfnstsw %%ax"
                     : "=m"(r), "=a"(sw)
                     : "m"(b), "m"(a)
                     : "st", "st(1)");
        return sw;
    });
    return r;
}

Number80 Div(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Number80 r;
    Guarded(flags, [&] {
        std::uint16_t sw = 0;
        asm volatile("fldt %2\n\tfldt %3\n\tfdiv %%st(1), %%st\n\t"
                     "fstpt %0\n\tfstp %%st(0)\n\tfnstsw %%ax"
                     : "=m"(r), "=a"(sw)
                     : "m"(b), "m"(a)
                     : "st", "st(1)");
        return sw;
    });
    return r;
}

Number80 Sqrt(const Number80& a, std::uint16_t& flags)
{
    Number80 r;
    Guarded(flags, [&] {
        std::uint16_t sw = 0;
        asm volatile("fldt %2\n\tfsqrt\n\tfstpt %0\n\tfnstsw %%ax"
                     : "=m"(r), "=a"(sw)
                     : "m"(a)
                     : "st");
        return sw;
    });
    return r;
}

int Compare(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    for (Number80 n : {a, b}) {
        Class80 c = Classify(n);
        if (c == Class80::QuietNaN || c == Class80::SignalingNaN || c == Class80::Unsupported) {
            flags |= InvalidFlag;
            return 0;
        }
    }
    volatile long double x = Load(a);
    volatile long double y = Load(b);
    long double lx = x;
    long double ly = y;
    return lx < ly ? -1 : (lx > ly ? 1 : 0);
}

Number80 RoundIntegral(const Number80& a, std::uint16_t& flags)
{
    return Unary(a, flags, RoundRegister);
}

Number80 TruncIntegral(const Number80& a, std::uint16_t& flags)
{
    return Unary(a, flags, ChopRegister);
}

std::int32_t RoundToInt32(const Number80& a, std::uint16_t& flags)
{
    volatile long double x = Load(a);
    std::int32_t i = 0;
    Guarded(flags, [&] {
        i = StoreInt32(x);
        return ReadStatus();
    });
    return i;
}

std::int32_t TruncToInt32(const Number80& a, std::uint16_t& flags)
{
    volatile long double x = Load(a);
    std::int32_t i = 0;
    Guarded(flags, [&] {
        i = StoreInt32(ChopRegister(x));
        return ReadStatus();
    });
    return i;
}

bool ReduceQuarterPi(const Number80& a, Number80& remainder, unsigned& octant, std::uint16_t& flags)
{
    volatile long double x = Load(a);
    volatile long double p = Load(StoredQuarterPi);
    long double r = 0;
    std::uint16_t sw = 0;
    Guarded(flags, [&] {
        asm volatile("fprem\n\tfnstsw %1" : "=t"(r), "=a"(sw) : "0"(x), "u"(p));
        return sw;
    });
    remainder = Store(r);
    octant = ((sw & C0Bit) != 0 ? 4U : 0U) | ((sw & C3Bit) != 0 ? 2U : 0U) |
             ((sw & C1Bit) != 0 ? 1U : 0U);
    return (sw & C2Bit) == 0;
}

Number80 SinKernel(const Number80& t, std::uint16_t& flags)
{
    return Unary(t, flags, [](long double x) {
        asm volatile("fsin" : "+t"(x));
        return x;
    });
}

Number80 CosKernel(const Number80& t, std::uint16_t& flags)
{
    return Unary(t, flags, [](long double x) {
        asm volatile("fcos" : "+t"(x));
        return x;
    });
}

Number80 ArcTan(const Number80& a, std::uint16_t& flags)
{
    return Unary(a, flags, [](long double x) {
        long double r = 0;
        asm volatile("fld1\n\tfpatan" : "=t"(r) : "0"(x));
        return r;
    });
}

Number80 LnPositive(const Number80& a, std::uint16_t& flags)
{
    return Unary(a, flags, [](long double x) {
        long double r = 0;
        asm volatile("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(x));
        return r;
    });
}

Number80 Exp2Fraction(const Number80& f, std::uint16_t& flags)
{
    return Unary(f, flags, [](long double x) {
        asm volatile("f2xm1" : "+t"(x));
        volatile long double p = x + 1.0L;
        return static_cast<long double>(p);
    });
}

Number80 Scale(const Number80& a, std::int32_t n, std::uint16_t& flags)
{
    volatile long double x = Load(a);
    volatile long double e = static_cast<long double>(n);
    volatile long double out = 0;
    Guarded(flags, [&] {
        long double r = 0;
        asm volatile("fscale" : "=t"(r) : "0"(x), "u"(e));
        out = r;
        return ReadStatus();
    });
    return Store(out);
}

#else

// No x87 on this host: the probe reports none, so nothing below is reached;
// the emulation stands in should it be.

bool Available()
{
    return false;
}
void Reset() {}
std::uint16_t ProbeControlWord()
{
    return 0xFFFF;
}
Number80 Add(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return soft80::Add(a, b, flags);
}
Number80 Sub(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return soft80::Sub(a, b, flags);
}
Number80 Mul(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return soft80::Mul(a, b, flags);
}
Number80 Div(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return soft80::Div(a, b, flags);
}
Number80 Sqrt(const Number80& a, std::uint16_t& flags)
{
    return soft80::Sqrt(a, flags);
}
int Compare(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return soft80::Compare(a, b, flags);
}
Number80 RoundIntegral(const Number80& a, std::uint16_t& flags)
{
    return soft80::RoundIntegral(a, flags);
}
Number80 TruncIntegral(const Number80& a, std::uint16_t& flags)
{
    return soft80::TruncIntegral(a, flags);
}
std::int32_t RoundToInt32(const Number80& a, std::uint16_t& flags)
{
    return soft80::RoundToInt32(a, flags);
}
std::int32_t TruncToInt32(const Number80& a, std::uint16_t& flags)
{
    return soft80::TruncToInt32(a, flags);
}
bool ReduceQuarterPi(const Number80& a, Number80& remainder, unsigned& octant, std::uint16_t& flags)
{
    return soft80::ReduceQuarterPi(a, remainder, octant, flags);
}
Number80 SinKernel(const Number80& t, std::uint16_t& flags)
{
    return soft80::SinKernel(t, flags);
}
Number80 CosKernel(const Number80& t, std::uint16_t& flags)
{
    return soft80::CosKernel(t, flags);
}
Number80 ArcTan(const Number80& a, std::uint16_t& flags)
{
    return soft80::ArcTan(a, flags);
}
Number80 LnPositive(const Number80& a, std::uint16_t& flags)
{
    return soft80::LnPositive(a, flags);
}
Number80 Exp2Fraction(const Number80& f, std::uint16_t& flags)
{
    return soft80::Exp2Fraction(f, flags);
}
Number80 Scale(const Number80& a, std::int32_t n, std::uint16_t& flags)
{
    return soft80::Scale(a, n, flags);
}

#endif

} // namespace numora::numeric::x87
