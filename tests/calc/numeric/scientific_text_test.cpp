// The 80-bit scientific text's direct steps against the general forms: the
// text itself on random values, the eight-digit groups for every one of the
// 10^8 values, and the exponent estimate, equal to the library's and within
// one of the exponent the text ends with.
#include "calc/numeric/calc_number.h"
#include "calc/numeric/scientific_internal.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace numora::numeric {
namespace {

// A random finite 80-bit value: any sign, any exponent but the top one
// (subnormals included), an explicit integer bit as in a normal number,
// sometimes a significand of all ones or a round one.
Number80 RandomValue(std::mt19937_64& rng)
{
    Fields80 f{};
    f.negative = (rng() & 1) != 0;
    f.exponent = static_cast<std::uint16_t>(rng() % 0x7FFF);
    f.significand = rng();
    switch (rng() % 6) {
    case 0:
        f.significand = ~std::uint64_t{0};
        break;
    case 1:
        f.significand &= ~std::uint64_t{0} << (rng() % 64);
        break;
    default:
        break;
    }
    if (f.exponent != 0)
        f.significand |= std::uint64_t{1} << 63;
    else
        f.significand &= ~(std::uint64_t{1} << 63);
    return Pack(f);
}

// The exponent the text shows ("+0123" at its end).
int TextExponent(const ShortText& text)
{
    std::string_view view = text.View();
    std::size_t mark = view.find('E');
    return std::stoi(std::string(view.substr(mark + 1)));
}

TEST(ScientificText, DirectStepsGiveTheGeneralText)
{
    for (bool software : {false, true}) {
        UseSoftware80 = software && CalcTraits::Is80;
        std::mt19937_64 rng(20270104U);
        for (int i = 0; i < 100000; ++i) {
            Number80 value = RandomValue(rng);
            ASSERT_EQ(ScientificText(value).View(), GeneralScientificText(value).View())
                << std::hex << Unpack(value).exponent << " " << Unpack(value).significand;
        }
        // Values whose digits carry out of the leading one when rounded.
        for (const char* text : {"9.99999999999999949E5", "9.9999999999999995E-300", "0.5",
                                 "9999999999999999999", "1E4931", "1.0000000000000000001"}) {
            Number80 value = test_numbers::Num<Number80>(text);
            EXPECT_EQ(ScientificText(value).View(), GeneralScientificText(value).View()) << text;
        }
    }
    UseSoftware80 = false;
}

// The routine is the same in both builds: the 80-bit test binary checks it.
#if NUMORA_NUMBER_80
TEST(ScientificText, EveryEightDigitGroupIsWrittenExactly)
{
    // Each thread counts its share up as a decimal odometer and compares.
    constexpr std::uint32_t Values = 100000000;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    std::atomic<std::uint32_t> first_wrong{Values};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([t, threads, &first_wrong] {
            const std::uint32_t begin = Values / threads * t;
            const std::uint32_t end = t + 1 == threads ? Values : Values / threads * (t + 1);
            std::array<char, 8> want{};
            for (std::uint32_t v = begin, i = 8; i-- > 0; v /= 10)
                want[i] = static_cast<char>('0' + v % 10);
            std::array<char, 8> got{};
            for (std::uint32_t v = begin; v < end; ++v) {
                WriteEightDigits(got.data(), v);
                if (std::memcmp(got.data(), want.data(), 8) != 0) {
                    std::uint32_t seen = first_wrong.load();
                    while (v < seen && !first_wrong.compare_exchange_weak(seen, v)) {
                    }
                    return;
                }
                for (int i = 7; i >= 0 && ++want[static_cast<std::size_t>(i)] > '9'; --i)
                    want[static_cast<std::size_t>(i)] = '0';
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(first_wrong.load(), Values) << "the first value written wrong";
}
#endif

TEST(ScientificText, ExponentEstimateIsTheLibrarysAndWithinOne)
{
    // Where the estimate is hardest: the powers of ten and their neighbours.
    for (int k = -4950; k <= 4931; ++k) {
        Fields80 power = Unpack(test_numbers::Num<Number80>("1E" + std::to_string(k)));
        for (int step = -3; step <= 3; ++step) {
            Fields80 f = power;
            f.significand += static_cast<std::uint64_t>(static_cast<std::int64_t>(step));
            // Zero (the smallest powers underflow) and unnormals have no estimate.
            if (f.significand == 0 || ((f.significand >> 63) == 0 && f.exponent != 0))
                continue;
            ASSERT_EQ(QuickExponentEstimate(f), DecimalExponentEstimate(f)) << "1E" << k << step;
        }
    }
    std::mt19937_64 rng(20270105U);
    for (int i = 0; i < 2000000; ++i) {
        Fields80 f = Unpack(RandomValue(rng));
        if (f.significand == 0)
            continue;
        const int quick = QuickExponentEstimate(f);
        ASSERT_EQ(quick, DecimalExponentEstimate(f))
            << std::hex << f.exponent << " " << f.significand;
        if (i % 10 == 0) {
            const int shown = TextExponent(GeneralScientificText(Pack(f)));
            ASSERT_LE(std::abs(quick - shown), 1) << std::hex << f.exponent << " " << f.significand
                                                  << std::dec << ": " << quick << " for " << shown;
        }
    }
}

} // namespace
} // namespace numora::numeric
