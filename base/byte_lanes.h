// Eight bytes at a time: tests on the byte lanes of a 64-bit word, each
// giving the top bit (80h) of every lane for which it holds, exactly (no
// carry or borrow reaches another lane). Text loaded with memcpy on a
// little-endian host has its first character in the lowest lane.
#pragma once

#include <cstdint>

namespace numora::lanes {

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t TopBits = 0x80 * Ones;

// `b` in every lane.
constexpr std::uint64_t EveryByte(std::uint8_t b)
{
    return Ones * b;
}

// The lanes that hold `b`.
constexpr std::uint64_t LanesEqual(std::uint64_t word, std::uint8_t b)
{
    std::uint64_t x = word ^ EveryByte(b);
    return ~(((x & EveryByte(0x7F)) + EveryByte(0x7F)) | x) & TopBits;
}

// The lanes below `n` (at most 80h): the top bit clear and the other seven
// bits below `n`, which the sum with 80h - n shows without a carry out.
constexpr std::uint64_t LanesBelow(std::uint64_t word, std::uint8_t n)
{
    return ~(((word & EveryByte(0x7F)) + EveryByte(static_cast<std::uint8_t>(0x80 - n))) | word) &
           TopBits;
}

// The lanes above `n` (below 80h): the top bit set, or the other seven bits
// above `n`.
constexpr std::uint64_t LanesAbove(std::uint64_t word, std::uint8_t n)
{
    return (((word & EveryByte(0x7F)) + EveryByte(static_cast<std::uint8_t>(0x7F - n))) | word) &
           TopBits;
}

// The lanes from `low` to `high` inclusive (low at most 80h, high below 80h).
constexpr std::uint64_t LanesWithin(std::uint64_t word, std::uint8_t low, std::uint8_t high)
{
    return ~(LanesBelow(word, low) | LanesAbove(word, high)) & TopBits;
}

// Lower-case letters (61h..7Ah) become upper-case; every other byte stays.
constexpr std::uint64_t UpperCased(std::uint64_t word)
{
    return word ^ (LanesWithin(word, 'a', 'z') >> 2);
}

// The low byte of each 16-bit lane of `first`, then of `second`, as the
// eight lanes of one word (the characters of eight screen cells).
constexpr std::uint64_t LowBytesOfPairs(std::uint64_t first, std::uint64_t second)
{
    auto pack = [](std::uint64_t w) {
        w &= 0x00FF00FF00FF00FFULL;
        w = (w | (w >> 8)) & 0x0000FFFF0000FFFFULL;
        return (w | (w >> 16)) & 0x00000000FFFFFFFFULL;
    };
    return pack(first) | (pack(second) << 32);
}

} // namespace numora::lanes
