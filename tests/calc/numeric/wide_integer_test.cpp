// Wide128, the two-halves 128-bit integer of hosts without a built-in one:
// fixed cases at the carries and the shift and division edges, and, where the
// compiler has unsigned __int128, every operator against it on random operands
// of every width.
#include "calc/numeric/wide_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace numora::numeric {
namespace {

constexpr std::uint64_t Ones = ~0ULL;

TEST(Wide128, CarriesShiftsAndDivisionEdges)
{
    struct Case {
        const char* name;
        Wide128 got;
        Wide128 want;
    };
    const Case cases[] = {
        {"add carries into high", Wide128{Ones} + 1, Wide128{1, 0}},
        {"sub borrows from high", Wide128{1, 0} - 1, Wide128{Ones}},
        {"wraps at 2^128", Wide128{Ones, Ones} + 1, Wide128{}},
        {"square of 2^64-1", Wide128{Ones} * Ones, Wide128{Ones - 1, 1}},
        {"product keeps low 128 bits", Wide128{1, 3} * Wide128{1, 5}, Wide128{8, 15}},
        {"shift by 0", Wide128{7, 9} << 0, Wide128{7, 9}},
        {"shift left 63", Wide128{3} << 63, Wide128{1, 1ULL << 63}},
        {"shift left 64", Wide128{5} << 64, Wide128{5, 0}},
        {"shift left 127", Wide128{1} << 127, Wide128{1ULL << 63, 0}},
        {"shift right 1 across halves", Wide128{1, 0} >> 1, Wide128{1ULL << 63}},
        {"shift right 127", Wide128{1ULL << 63, 0} >> 127, Wide128{1}},
        {"2^127 / 3", (Wide128{1} << 127) / 3,
         Wide128{0x2AAAAAAAAAAAAAAAULL, 0xAAAAAAAAAAAAAAAAULL}},
        {"2^127 % 3", (Wide128{1} << 127) % 3, Wide128{2}},
        {"quotient below divisor", Wide128{1, 0} / Wide128{2, 0}, Wide128{}},
        {"equal operands", Wide128{9, 4} / Wide128{9, 4}, Wide128{1}},
        {"64-bit operands", Wide128{100} % 7, Wide128{2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_LT(Wide128{Ones}, Wide128(1, 0));
    EXPECT_GT(Wide128(1, 0), Wide128{Ones});
    EXPECT_EQ(static_cast<std::uint32_t>(Wide128(1, 0x1234567890ULL)), 0x34567890U);
    EXPECT_FALSE(static_cast<bool>(Wide128{}));
    EXPECT_TRUE(static_cast<bool>(Wide128(1, 0)));
    // 2^64 + 1 rounds down; 2^117 + 2^64 + 1 is just above a tie only through
    // its lowest bit, so it rounds up.
    EXPECT_EQ(static_cast<double>(Wide128(1, 1)), 0x1p64);
    EXPECT_EQ(static_cast<double>(Wide128((1ULL << 53) | 1, 1)), 0x1p117 + 0x1p65);
}

#ifdef __SIZEOF_INT128__
using Native = unsigned __int128;

Native ToNative(Wide128 w)
{
    return (Native{w.high} << 64) | w.low;
}

// Random operands of random width, so that both halves, one half and small
// divisors all occur.
Wide128 Draw(std::mt19937_64& random)
{
    Wide128 w(random(), random());
    return w >> static_cast<int>(random() % 128);
}

TEST(Wide128, MatchesTheBuiltInType)
{
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        Wide128 a = Draw(random);
        Wide128 b = Draw(random);
        Native x = ToNative(a);
        Native y = ToNative(b);
        int n = static_cast<int>(random() % 128);
        ASSERT_TRUE(ToNative(a + b) == x + y);
        ASSERT_TRUE(ToNative(a - b) == x - y);
        ASSERT_TRUE(ToNative(a * b) == x * y);
        ASSERT_TRUE(ToNative(a & b) == (x & y));
        ASSERT_TRUE(ToNative(a | b) == (x | y));
        ASSERT_TRUE(ToNative(a ^ b) == (x ^ y));
        ASSERT_TRUE(ToNative(~a) == static_cast<Native>(~x));
        ASSERT_TRUE(ToNative(a << n) == x << n);
        ASSERT_TRUE(ToNative(a >> n) == x >> n);
        ASSERT_EQ(a < b, x < y);
        ASSERT_EQ(a == b, x == y);
        ASSERT_EQ(static_cast<double>(a), static_cast<double>(x));
        if (y != 0) {
            ASSERT_TRUE(ToNative(a / b) == x / y);
            ASSERT_TRUE(ToNative(a % b) == x % y);
        }
    }
}
#endif

} // namespace
} // namespace numora::numeric
