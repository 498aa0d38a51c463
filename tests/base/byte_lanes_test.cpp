// The word-at-a-time byte tests, lane by lane: every byte value in every
// lane, the other lanes random, against the test of a single byte.
#include "base/byte_lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>

namespace numora::lanes {
namespace {

// Lane 0 is the least significant byte, so lane 1 of 0x1234 is 0x12. `lane` must stay within 0..7,
// as a shift by 64 or more is undefined.
std::uint8_t LaneOf(std::uint64_t word, int lane)
{
    return static_cast<std::uint8_t>(word >> (8 * lane));
}

// For every value in every lane, among random neighbours: the lanes of
// `lanes(word)` are the top bit where `holds` is true of the lane's byte,
// zero elsewhere.
void ExpectExact(const std::function<std::uint64_t(std::uint64_t)>& lanes,
                 const std::function<bool(std::uint8_t)>& holds)
{
    // The fixed seed gives every run the same words, so a failure can be repeated.
    std::mt19937_64 rng(20270101U);
    for (int lane = 0; lane < 8; ++lane) {
        for (int value = 0; value < 256; ++value) {
            // Fresh neighbours each round give a carry or borrow from an adjacent lane a chance to
            // show.
            for (int round = 0; round < 16; ++round) {
                std::uint64_t word = rng();
                // Clears the lane, then puts the value in: for lane 1 and value 0x41 the mask
                // clears bits 8..15 and 0x4100 is or-ed in. Both operands are widened to 64 bits
                // first, because the shift goes up to 56.
                word = (word & ~(std::uint64_t{0xFF} << (8 * lane))) |
                       (std::uint64_t(value) << (8 * lane));
                std::uint64_t got = lanes(word);
                // The random neighbours are checked too, not just the planted byte. A failed
                // ASSERT leaves only this function; the calling test goes on to its next
                // predicate.
                for (int k = 0; k < 8; ++k) {
                    std::uint8_t want = holds(LaneOf(word, k)) ? 0x80 : 0;
                    ASSERT_EQ(LaneOf(got, k), want) << std::hex << "word " << word << " lane " << k;
                }
            }
        }
    }
}

TEST(ByteLanes, EveryTestHoldsLaneByLane)
{
    for (int b : {0x00, 0x20, 0x2E, 0x45, 0x7F, 0x80, 0xFF}) {
        SCOPED_TRACE(b);
        auto byte = static_cast<std::uint8_t>(b);
        ExpectExact([byte](std::uint64_t w) { return LanesEqual(w, byte); },
                    [byte](std::uint8_t v) { return v == byte; });
    }
    // Bound 0 must mark nothing, and 0x80 must mark exactly the bytes whose top bit is clear.
    for (int n : {0x00, 0x01, 0x20, 0x61, 0x7F, 0x80}) {
        SCOPED_TRACE(n);
        auto bound = static_cast<std::uint8_t>(n);
        ExpectExact([bound](std::uint64_t w) { return LanesBelow(w, bound); },
                    [bound](std::uint8_t v) { return v < bound; });
    }
    // Above 0x7F are exactly the bytes whose top bit is set; above 0 is every nonzero byte.
    for (int n : {0x00, 0x1F, 0x7A, 0x7E, 0x7F}) {
        SCOPED_TRACE(n);
        auto bound = static_cast<std::uint8_t>(n);
        ExpectExact([bound](std::uint64_t w) { return LanesAbove(w, bound); },
                    [bound](std::uint8_t v) { return v > bound; });
    }
    // Both ends of the range are included.
    ExpectExact([](std::uint64_t w) { return LanesWithin(w, 'a', 'z'); },
                [](std::uint8_t v) { return v >= 'a' && v <= 'z'; });
    ExpectExact([](std::uint64_t w) { return LanesWithin(w, 0x20, 0x7E); },
                [](std::uint8_t v) { return v >= 0x20 && v <= 0x7E; });
    ExpectExact([](std::uint64_t w) { return LanesOutside(w, 0x20, 0x7E); },
                [](std::uint8_t v) { return v < 0x20 || v > 0x7E; });
}

// Eight cells whose characters are the lanes of a word (the attributes
// random): the characters come out in order, and the lanes outside
// 20h..7Eh are marked.
TEST(ByteLanes, CellCharactersAreMarkedLaneByLane)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the cells are read as little-endian words";
    ExpectExact(
        [](std::uint64_t w) {
            // Seeding from the word's low 32 bits ties the attributes to the word, so a failing
            // word brings back the same cells.
            std::mt19937 attributes(static_cast<std::uint32_t>(w));
            std::array<std::uint8_t, 16> cells{};
            for (int k = 0; k < 8; ++k) {
                cells[static_cast<std::size_t>(2 * k)] = LaneOf(w, k);
                cells[static_cast<std::size_t>(2 * k + 1)] =
                    static_cast<std::uint8_t>(attributes());
            }
            std::uint64_t chars = 0;
            // The call yields two results: the mask is returned and the characters are stored in
            // `chars`. EXPECT is used below since ASSERT cannot stand in a lambda that returns a
            // value.
            std::uint64_t outside = CellCharacters(cells.data(), chars);
            EXPECT_EQ(chars, w);
            return outside;
        },
        [](std::uint8_t v) { return v < 0x20 || v > 0x7E; });
}

TEST(ByteLanes, UpperCasingAndPackingMoveEachByteAlone)
{
    std::mt19937_64 rng(7);
    for (int lane = 0; lane < 8; ++lane) {
        for (int value = 0; value < 256; ++value) {
            std::uint64_t word = (rng() & ~(std::uint64_t{0xFF} << (8 * lane))) |
                                 (std::uint64_t(value) << (8 * lane));
            std::uint64_t upper = UpperCased(word);
            for (int k = 0; k < 8; ++k) {
                std::uint8_t v = LaneOf(word, k);
                // 0x61 becomes 0x41, while 0xE1, which differs from it only in the top bit, must
                // stay unchanged.
                std::uint8_t want = v >= 'a' && v <= 'z' ? static_cast<std::uint8_t>(v - 0x20) : v;
                ASSERT_EQ(LaneOf(upper, k), want) << std::hex << word;
            }
            std::uint64_t other = rng();
            // Even lanes are kept and odd ones dropped: lane 6 of `word` lands in lane 3, lane 6
            // of `other` in lane 7.
            std::uint64_t packed = LowBytesOfPairs(word, other);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(LaneOf(packed, k), LaneOf(word, 2 * k)) << std::hex << word;
                ASSERT_EQ(LaneOf(packed, k + 4), LaneOf(other, 2 * k)) << std::hex << other;
            }
        }
    }
}

} // namespace
} // namespace numora::lanes
