// Eight bytes at a time: tests on the byte lanes of a 64-bit word, each
// giving the top bit (80h) of every lane for which it holds, exactly (no
// carry or borrow reaches another lane). Text loaded with memcpy on a
// little-endian host has its first character in the lowest lane.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The lanes outside `low`..`high` (as for LanesWithin).
constexpr std::uint64_t LanesOutside(std::uint64_t word, std::uint8_t low, std::uint8_t high)
{
    return LanesBelow(word, low) | LanesAbove(word, high);
}

// The characters of the eight screen cells (character, attribute) at
// `cells` into the lanes of `chars`, and the lanes of those outside
// 20h..7Eh as the result. SSE2 does it in a few vector steps; elsewhere it
// is LowBytesOfPairs and LanesOutside on little-endian words.
inline std::uint64_t CellCharacters(const std::uint8_t* cells, std::uint64_t& chars)
{
#if defined(__SSE2__)
    __m128i block = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)),
                                  _mm_set1_epi16(0x00FF));
    __m128i packed = _mm_packus_epi16(block, block);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&chars), packed);
    __m128i other = _mm_or_si128(_mm_cmplt_epi8(packed, _mm_set1_epi8(0x20)),
                                 _mm_cmpgt_epi8(packed, _mm_set1_epi8(0x7E)));
    std::uint64_t outside = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&outside), other);
    return outside & TopBits;
#else
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, cells, 8);
    std::memcpy(&second, cells + 8, 8);
    chars = LowBytesOfPairs(first, second);
    return LanesOutside(chars, 0x20, 0x7E);
#endif
}

} // namespace numora::lanes
