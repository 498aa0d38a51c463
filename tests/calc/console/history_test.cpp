// Input history: capacity of the 2048-byte block, dropping of the oldest
// entries, deletion, and the invariants under random editing.
#include "calc/console/console.h"
#include "calc/console/history_internal.h"
#include "key_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace numora::console {
namespace {

constexpr std::size_t BufferSize = HistoryBlockSize;

std::size_t EntryCount()
{
    std::size_t count = 0;
    while (!HistoryLine(static_cast<std::uint16_t>(count + 1)).Empty())
        ++count;
    return count;
}

// The end byte's offset in the block, from the entries' lengths; fails the
// test unless HistoryOffset agrees and the end byte lies inside the block.
std::size_t CheckedTerminator()
{
    std::size_t offset = 0;
    std::uint16_t n = 1;
    for (; !HistoryLine(n).Empty(); ++n) {
        EXPECT_EQ(HistoryOffset(n), offset) << "entry " << n;
        offset += HistoryLine(n).length + 1u;
    }
    EXPECT_EQ(HistoryOffset(n), offset);
    if (offset >= BufferSize)
        ADD_FAILURE() << "the entries reach the end of the block at " << offset;
    return offset;
}

// The entries, newest first, and the history put back to them.
std::vector<std::string> Entries()
{
    std::vector<std::string> entries;
    for (std::uint16_t n = 1; !HistoryLine(n).Empty(); ++n)
        entries.emplace_back(HistoryLine(n).View());
    return entries;
}
void Restore(const std::vector<std::string>& entries)
{
    HistoryClear();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        HistoryAdd(ShortText(*entry));
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dosio::scripted::Start();
        InitScreen();
    }
};

// A distinct line of `length` characters for each number.
std::string NumberedLine(std::size_t number, std::size_t length)
{
    std::string text = std::to_string(number);
    text.resize(length, '.');
    return text;
}

TEST_F(HistoryTest, FullBlockKeepsTheNewestWholeEntries)
{
    struct CapacityCase {
        std::size_t length;
        std::size_t fits;
        std::size_t terminator;
    } cases[] = {{255, 7, 7 * 256}, {3, 511, 511 * 4}, {1, 1023, 1023 * 2}};
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.length);
        SetUp();
        std::size_t added = c.fits + 5;
        for (std::size_t i = 1; i <= added; ++i)
            HistoryAdd(ShortText(NumberedLine(i, c.length)));
        EXPECT_EQ(EntryCount(), c.fits);
        EXPECT_EQ(CheckedTerminator(), c.terminator);
        EXPECT_EQ(HistoryLine(1).View(), NumberedLine(added, c.length));
        EXPECT_EQ(HistoryLine(static_cast<std::uint16_t>(c.fits)).View(),
                  NumberedLine(added - c.fits + 1, c.length));
    }
}

TEST_F(HistoryTest, AnEntryThatWouldCrossTheEndGoesWhole)
{
    // Seven 255-character entries and one of 200 take 1993 bytes. A new
    // 100-character entry would push the oldest to 1838..2093: it goes whole.
    for (int i = 1; i <= 7; ++i)
        HistoryAdd(ShortText(NumberedLine(i, 255)));
    HistoryAdd(ShortText(NumberedLine(8, 200)));
    EXPECT_EQ(EntryCount(), 8u);
    HistoryAdd(ShortText(NumberedLine(9, 100)));
    EXPECT_EQ(EntryCount(), 8u);
    EXPECT_EQ(HistoryLine(8).View(), NumberedLine(2, 255));
    EXPECT_EQ(CheckedTerminator(), 101u + 201u + 6u * 256u);
}

// Storing keeps what find, delete and add would keep, entry for entry, up to
// the terminator: a line new or seen before, the newest again, lines of every
// length in a block that is full and one that is not.
TEST_F(HistoryTest, StoreMatchesFindDeleteAndAdd)
{
    std::mt19937 random(18);
    for (int round = 0; round < 3000; ++round) {
        std::size_t length = random() % 4 == 0 ? 1 + random() % 255 : 1 + random() % 12;
        ShortText line(NumberedLine(random() % 40, length));
        if (random() % 5 == 0 && !HistoryLine(1).Empty())
            line = HistoryLine(static_cast<std::uint16_t>(1 + random() % 3));
        if (line.Empty())
            continue;
        std::vector<std::string> model = Entries();
        std::uint16_t found = HistoryFind(line);
        if (found != 0)
            HistoryDelete(found);
        HistoryAdd(line);
        std::size_t end = CheckedTerminator() + 1;
        std::vector<std::string> expected = Entries();
        Restore(model);
        ASSERT_EQ(Entries(), model) << round;
        HistoryStore(line);
        ASSERT_EQ(CheckedTerminator() + 1, end) << round;
        ASSERT_EQ(Entries(), expected) << round;
    }
}

TEST_F(HistoryTest, FindTellsApartLinesThatDifferOnlyInTheMiddle)
{
    HistoryAdd(ShortText("sin(30)+a*cos(60)"));
    HistoryAdd(ShortText("sin(30)+b*cos(60)"));
    HistoryAdd(ShortText("x"));
    EXPECT_EQ(HistoryFind(ShortText("sin(30)+a*cos(60)")), 3u);
    EXPECT_EQ(HistoryFind(ShortText("sin(30)+b*cos(60)")), 2u);
    EXPECT_EQ(HistoryFind(ShortText("sin(30)+c*cos(60)")), 0u);
    HistoryStore(ShortText("sin(30)+a*cos(60)"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"sin(30)+a*cos(60)", "x", "sin(30)+b*cos(60)"}));
}

TEST_F(HistoryTest, DeleteRemovesOneEntryAndIgnoresMissingOnes)
{
    for (const char* text : {"a", "bb", "ccc", "dddd"})
        HistoryAdd(ShortText(text));
    HistoryDelete(3); // "bb"
    HistoryDelete(9);
    EXPECT_EQ(HistoryLine(1).View(), "dddd");
    EXPECT_EQ(HistoryLine(2).View(), "ccc");
    EXPECT_EQ(HistoryLine(3).View(), "a");
    EXPECT_EQ(HistoryLine(4).View(), "");
    EXPECT_EQ(HistoryOffset(4), 5u + 4u + 2u);
    HistoryAdd(ShortText(""));
    EXPECT_EQ(EntryCount(), 3u);
}

// Random keys of every code (characters 0..255, extended keys, Return with
// and without Shift) keep the history sound: no empty or duplicate entry,
// the terminator inside the block, the last line stored first.
TEST_F(HistoryTest, RandomKeysKeepTheInvariants)
{
    std::mt19937 random(20240611);
    const std::uint16_t extended[] = {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4700, 0x4F00,
                                      0x5200, 0x5300, 0x3B00, 0x0F00, 0x8500};
    for (int line_number = 0; line_number < 400; ++line_number) {
        int keys = static_cast<int>(random() % 300);
        for (int k = 0; k < keys; ++k) {
            std::uint32_t pick = random() % 10;
            if (pick < 6)
                dosio::scripted::QueueKey(static_cast<std::uint16_t>(0x20 + random() % 0x5F));
            else if (pick < 8)
                dosio::scripted::QueueKey(static_cast<std::uint16_t>(random() % 256));
            else
                dosio::scripted::QueueKey(extended[random() % std::size(extended)]);
        }
        dosio::scripted::QueueKey(0x1C0D, static_cast<std::uint8_t>(random() % 4));
        ShortText line;
        // A Return among the random keys ends the line early: read the rest
        // as further lines until the queue is used up.
        try {
            for (;;) {
                ReadLine(line, static_cast<std::uint16_t>(1 + random() % 300));
                ASSERT_LT(CheckedTerminator(), BufferSize);
                if (!line.Empty()) {
                    ASSERT_EQ(HistoryLine(1), line);
                    ASSERT_NE(line[1], ' ');
                    ASSERT_NE(line[line.length], ' ');
                }
            }
        } catch (const dosio::scripted::ScriptedExit&) {
        }
        std::set<std::string> seen;
        for (std::uint16_t n = 1; !HistoryLine(n).Empty(); ++n)
            ASSERT_TRUE(seen.insert(std::string(HistoryLine(n).View())).second);
    }
}

} // namespace
} // namespace numora::console
