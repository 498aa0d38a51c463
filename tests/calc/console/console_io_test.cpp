// Console output and key input on the scripted machine: key codes, margins
// learned from wraps (also inside a window narrower than the screen), and the
// cursor's return after a scroll.
#include "calc/console/console.h"
#include "key_script.h"

#include <gtest/gtest.h>

#include <string>

namespace numora::console {
namespace {

using dosio::CursorCol;
using dosio::CursorRow;
using dosio::MakeCursor;
using numora::testing::QueueScript;

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dosio::scripted::Start();
        InitScreen();
    }
};

char CellChar(std::uint8_t row, std::uint8_t col)
{
    return static_cast<char>(dosio::scripted::Cell(row, col) & 0xFF);
}

TEST_F(ConsoleTest, ReadKeyGivesCharactersAndScanCodes)
{
    struct KeyCase {
        std::uint16_t queued;
        std::uint16_t read;
    } cases[] = {{0x4800, 0x4800}, {0x5300, 0x5300}, {0x3B00, 0x3B00}, {0x1C0D, 13},
                 {0x2E03, 3},      {0x011B, 27},     {0x0061, 'a'}};
    for (const KeyCase& c : cases)
        dosio::scripted::QueueKey(c.queued);
    for (const KeyCase& c : cases)
        EXPECT_EQ(ReadKey(), c.read) << std::hex << c.queued;
}

TEST_F(ConsoleTest, RedrawTailReturnsTheCursorOneRowHigherAfterAScroll)
{
    EXPECT_EQ(ScreenMargins.left, 0);
    EXPECT_EQ(ScreenMargins.right, 79);
    SetCursor(MakeCursor(24, 70));
    RedrawTail(ShortText("0123456789ABCDEFGHIJ"), 1, false, false);
    EXPECT_EQ(GetCursor(), MakeCursor(23, 70));
    EXPECT_EQ(CellChar(23, 70), '0');
    EXPECT_EQ(CellChar(24, 9), 'J');
}

TEST_F(ConsoleTest, RedrawTailStartIndexPadAndBlank)
{
    SetCursor(MakeCursor(3, 10));
    RedrawTail(ShortText("abc"), 4, true, false); // only the pad space
    RedrawTail(ShortText("abc"), 5, false, false);
    EXPECT_EQ(GetCursor(), MakeCursor(3, 10));
    RedrawTail(ShortText("abcd"), 1, false, false);
    // "abcd" lost its "a": redrawn from index 2 (on the old "b") with the pad.
    SetCursor(MakeCursor(3, 11));
    RedrawTail(ShortText("bcd"), 2, true, false);
    EXPECT_EQ(numora::testing::TrimmedRow(3), std::string(10, ' ') + "acd");
    EXPECT_EQ(GetCursor(), MakeCursor(3, 11));
    SetCursor(MakeCursor(3, 10));
    RedrawTail(ShortText("acd"), 1, false, true);
    EXPECT_EQ(numora::testing::TrimmedRow(3), "");
    EXPECT_EQ(GetCursor(), MakeCursor(3, 10));
}

// An INT 29h hook that confines console output to columns 20..59 of the whole
// screen height, as the window shell does.
constexpr std::uint8_t WindowLeft = 20;
constexpr std::uint8_t WindowRight = 59;
constexpr std::uint8_t WindowBottom = 24;

void WindowOutput(dosio::Regs& regs)
{
    auto ch = static_cast<std::uint8_t>(regs.ax & 0xFF);
    dosio::CursorPos pos = dosio::GetCursorPos(0);
    std::uint8_t row = CursorRow(pos);
    std::uint8_t col = CursorCol(pos);
    bool new_line = ch == '\n';
    if (ch == '\r') {
        col = WindowLeft;
    } else if (ch == '\b') {
        col = col > WindowLeft ? col - 1 : col;
    } else if (!new_line) {
        dosio::WriteCharAttribute(0, ch, 0x07, 1);
        new_line = col == WindowRight;
        col = new_line ? WindowLeft : col + 1;
    }
    if (new_line && row == WindowBottom)
        dosio::ScrollUp(1, 0x07, MakeCursor(0, WindowLeft), MakeCursor(WindowBottom, WindowRight));
    else if (new_line)
        ++row;
    dosio::SetCursorPos(0, MakeCursor(row, col));
}

std::string WindowRow(std::uint8_t row)
{
    return dosio::scripted::TrimmedRow(row, WindowLeft, 40);
}

TEST_F(ConsoleTest, EditingInANarrowWindowLearnsItsMarginsFromTheFirstWrap)
{
    dosio::SetVector(0x29, WindowOutput);
    SetCursor(MakeCursor(2, WindowLeft));
    std::string typed;
    for (int i = 0; i < 100; ++i)
        typed += static_cast<char>('a' + i % 26);
    std::string lefts;
    for (int i = 0; i < 30; ++i)
        lefts += "<L>";
    std::string rights;
    for (int i = 0; i < 40; ++i)
        rights += "<R>";
    // '*' goes in at index 71 (row 3, column 50). After 40 Rights the cursor
    // stands on the left margin of row 3: Backspace removes index 40, the
    // last cell of row 2.
    QueueScript(typed + lefts + "*<H>" + rights + "<B><RET>");
    ShortText line;
    ReadLine(line, 1);
    std::string expected = typed;
    expected.insert(70, "*");
    expected.erase(39, 1);
    EXPECT_EQ(line.View(), expected);
    EXPECT_EQ(ScreenMargins.left, WindowLeft);
    EXPECT_EQ(ScreenMargins.right, WindowRight);
    EXPECT_EQ(WindowRow(2), expected.substr(0, 40));
    EXPECT_EQ(WindowRow(3), expected.substr(40, 40));
    EXPECT_EQ(WindowRow(4), expected.substr(80));
    EXPECT_EQ(GetCursor(), MakeCursor(5, WindowLeft));
}

// The editor follows the cursor itself between the characters it writes: on
// the bottom row of a window each wrap scrolls, and Home, an insertion and
// End must still find the text where the scrolls left it.
TEST_F(ConsoleTest, EditingOnTheBottomRowOfANarrowWindowFollowsTheScrolls)
{
    dosio::SetVector(0x29, WindowOutput);
    SetCursor(MakeCursor(WindowBottom, WindowLeft));
    std::string typed;
    for (int i = 0; i < 75; ++i)
        typed += static_cast<char>('a' + i % 26);
    QueueScript(typed + "<H>*<E>!<L><B>?<RET>");
    ShortText line;
    ReadLine(line, 1);
    std::string expected = "*" + typed.substr(0, 74) + "?!";
    EXPECT_EQ(line.View(), expected);
    EXPECT_EQ(WindowRow(WindowBottom - 3), ""); // nothing written above the line
    EXPECT_EQ(WindowRow(WindowBottom - 2), expected.substr(0, 40));
    EXPECT_EQ(WindowRow(WindowBottom - 1), expected.substr(40));
    EXPECT_EQ(WindowRow(WindowBottom), "");
    EXPECT_EQ(GetCursor(), MakeCursor(WindowBottom, WindowLeft));
}

// A terminal resized while a key is awaited moves the screen (and the
// cursor) under the line: the keys that follow edit the line where it now is.
int KeyReads = 0;
void MoveTheScreenAtTheFourthRead()
{
    if (++KeyReads < 4) {
        dosio::scripted::OnNextKeyRead(MoveTheScreenAtTheFourthRead);
        return;
    }
    dosio::ScrollDown(2, 0x07, MakeCursor(0, 0), MakeCursor(24, 79));
    dosio::SetCursorPos(0, static_cast<dosio::CursorPos>(dosio::GetCursorPos(0) + 0x0200));
}

TEST_F(ConsoleTest, KeysAfterTheScreenMovedUnderTheLineEditItWhereItIs)
{
    struct MoveCase {
        const char* keys; // after "abc", the screen moving before the first
        const char* line;
    } cases[] = {{"<L>X<RET>", "abXc"},
                 {"<B>X<RET>", "abX"},
                 {"<H>X<RET>", "Xabc"},
                 {"X<L><L>Y<RET>", "abYcX"}};
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.keys);
        dosio::scripted::Start();
        InitScreen();
        SetCursor(MakeCursor(5, 2));
        KeyReads = 0;
        dosio::scripted::OnNextKeyRead(MoveTheScreenAtTheFourthRead);
        QueueScript(std::string("abc") + c.keys);
        ShortText line;
        ReadLine(line, 1);
        EXPECT_EQ(line.View(), c.line);
        EXPECT_EQ(dosio::scripted::TrimmedRow(5), "");
        EXPECT_EQ(dosio::scripted::TrimmedRow(7), "  " + std::string(c.line));
        EXPECT_EQ(GetCursor(), MakeCursor(8, 0));
    }
}

TEST_F(ConsoleTest, RedrawTailInANarrowWindowReturnsOneRowHigherAfterAScroll)
{
    dosio::SetVector(0x29, WindowOutput);
    SetCursor(MakeCursor(WindowBottom, WindowLeft));
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += static_cast<char>('A' + i % 26);
    RedrawTail(ShortText(text), 1, false, false);
    EXPECT_EQ(ScreenMargins.left, WindowLeft);
    EXPECT_EQ(ScreenMargins.right, WindowRight);
    EXPECT_EQ(GetCursor(), MakeCursor(WindowBottom - 1, WindowLeft));
    EXPECT_EQ(WindowRow(WindowBottom - 1), text.substr(0, 40));
    EXPECT_EQ(WindowRow(WindowBottom), text.substr(40));
    EXPECT_EQ(numora::testing::TrimmedRow(WindowBottom).size(), WindowLeft + 10u);
}

} // namespace
} // namespace numora::console
