// The text-window screen facility on the scripted machine.
#include "dosio/scripted.h"
#include "shell/shell.h"
#include "shell/window_internal.h"

#include <gtest/gtest.h>

namespace numora::shell {
namespace {

namespace scripted = dosio::scripted;

// Each test gets a freshly started scripted machine, and InitShell runs after the start so that
// the shared Window state is set from that machine and not left over from the test before.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted::Start();
        InitShell();
    }
    static void Write(std::string_view text)
    {
        for (char ch : text)
            WriteChar(static_cast<std::uint8_t>(ch));
    }
    // Columns x1..x2 (1-based) of screen row y (1-based).
    static std::string Cut(int y, int x1, int x2)
    {
        // The screen row counts from 0 and the columns here from 1: Cut(2, 3, 6) takes four
        // characters from offset 2 of row 1.
        return scripted::ScreenRow(static_cast<std::uint8_t>(y - 1)).substr(x1 - 1, x2 - x1 + 1);
    }
    // Takes x before y, while MakeCursor wants the row first: Cursor(21, 7) is MakeCursor(6, 20).
    static dosio::CursorPos Cursor(int x, int y)
    {
        return dosio::MakeCursor(static_cast<std::uint8_t>(y - 1),
                                 static_cast<std::uint8_t>(x - 1));
    }
};

TEST_F(WindowTest, StartUpTakesTheFullScreenAndTheAttributeUnderTheCursor)
{
    EXPECT_EQ(Window.x1, 1);
    EXPECT_EQ(Window.y1, 1);
    EXPECT_EQ(Window.x2, 80);
    EXPECT_EQ(Window.y2, 25);
    EXPECT_EQ(Window.attribute, scripted::Cell(0, 0) >> 8);
}

TEST_F(WindowTest, StartUpReplacesOnlyGraphicsModes)
{
    struct Case {
        std::uint8_t mode;
        std::uint8_t expected_mode;
        std::uint8_t columns;
    };
    // Modes 0x13 and 4 are graphics and become 80-column text; 7 (monochrome text) and 1
    // (40-column text) are kept.
    for (Case c : {Case{0x13, 3, 80}, Case{4, 3, 80}, Case{7, 7, 80}, Case{1, 1, 40}}) {
        SCOPED_TRACE(c.mode);
        scripted::Setup setup;
        setup.mode = c.mode;
        // Replaces the machine from SetUp, so InitShell has to run again to see the new mode.
        scripted::Start(setup);
        InitShell();
        EXPECT_EQ(dosio::GetVideoMode().mode, c.expected_mode);
        EXPECT_EQ(Window.screen_cols, c.columns);
        EXPECT_EQ(Window.x2, c.columns);
    }
}

TEST_F(WindowTest, WindowsOutsideTheScreenAreRefused)
{
    // A window unlike the full screen, so that a refused call which still changed an edge would
    // show.
    ASSERT_TRUE(SetWindow(21, 7, 60, 14));
    struct Case {
        std::uint8_t x1, y1, x2, y2;
    };
    // Each case breaks one rule: a zero x1 or y1, x2 past 80, y2 past 25, then left beyond right
    // and top below bottom.
    for (Case c : {Case{0, 7, 60, 14}, Case{21, 0, 60, 14}, Case{21, 7, 81, 14},
                   Case{21, 7, 60, 26}, Case{61, 7, 60, 14}, Case{21, 15, 60, 14}}) {
        SCOPED_TRACE(testing::Message()
                     << int(c.x1) << "," << int(c.y1) << " " << int(c.x2) << "," << int(c.y2));
        EXPECT_FALSE(SetWindow(c.x1, c.y1, c.x2, c.y2));
        EXPECT_EQ(Window.x1, 21);
        EXPECT_EQ(Window.y1, 7);
        EXPECT_EQ(Window.x2, 60);
        EXPECT_EQ(Window.y2, 14);
    }
    EXPECT_TRUE(SetWindow(1, 1, 80, 25));
}

TEST_F(WindowTest, ColoursChangeOnlyTheirPartOfTheAttribute)
{
    struct Case {
        std::uint8_t before;
        bool foreground;
        std::uint8_t colour;
        std::uint8_t after;
    };
    // A foreground change keeps the background but sets blink anew: 4 turns 0x9E into 0x14, and 20
    // (16 + 4) turns 0x1E into 0x94. A background change keeps blink and foreground and uses three
    // bits: 9 counts as 1, so 0x8E becomes 0x9E.
    for (Case c :
         {Case{0x1E, true, 4, 0x14}, Case{0x9E, true, 4, 0x14}, Case{0x1E, true, 20, 0x94},
          Case{0x1E, false, 0, 0x0E}, Case{0x8E, false, 9, 0x9E}, Case{0x07, false, 1, 0x17}}) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.before) << " " << int(c.colour));
        Window.attribute = c.before;
        if (c.foreground)
            TextColor(c.colour);
        else
            TextBackground(c.colour);
        EXPECT_EQ(Window.attribute, c.after);
    }
}

TEST_F(WindowTest, ClearFillsOnlyTheWindowAndHomesTheCursor)
{
    Window.attribute = 0x1E;
    ASSERT_TRUE(SetWindow(3, 2, 6, 4));
    ClearWindow();
    EXPECT_EQ(dosio::GetCursorPos(0), Cursor(3, 2));
    // The loop covers a margin around the window, where the attribute must still be 0x07.
    for (int y = 1; y <= 5; ++y) {
        for (int x = 1; x <= 8; ++x) {
            bool inside = x >= 3 && x <= 6 && y >= 2 && y <= 4;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(scripted::Cell(static_cast<std::uint8_t>(y - 1),
                                     static_cast<std::uint8_t>(x - 1)) >>
                          8,
                      inside ? 0x1E : 0x07);
        }
    }
}

TEST_F(WindowTest, GoToIsWindowRelativeAndIgnoresPlacesOutside)
{
    ASSERT_TRUE(SetWindow(21, 7, 60, 14));
    GoToXY(1, 1);
    EXPECT_EQ(dosio::GetCursorPos(0), Cursor(21, 7));
    // The last cell inside: column 21 + 40 - 1 = 60, row 7 + 8 - 1 = 14.
    GoToXY(40, 8);
    EXPECT_EQ(dosio::GetCursorPos(0), Cursor(60, 14));
    // One step too far right, one too far down, and a zero column; the cursor must stay put, not
    // be clamped to an edge.
    GoToXY(41, 1);
    GoToXY(1, 9);
    GoToXY(0, 1);
    EXPECT_EQ(dosio::GetCursorPos(0), Cursor(60, 14));
}

TEST_F(WindowTest, TextWrapsAtTheRightEdgeAndScrollsInsideTheWindow)
{
    // A 4 x 3 window at columns 3..6, rows 2..4, on a screen full of '#'.
    for (int y = 1; y <= 6; ++y) {
        dosio::SetCursorPos(0, Cursor(1, y));
        dosio::WriteCharAttribute(0, '#', 0x07, 10);
    }
    ASSERT_TRUE(SetWindow(3, 2, 6, 4));
    Window.attribute = 0x1E;
    ClearWindow();
    // Fourteen letters fill rows of four: "abcd", "efgh", "ijkl", "mn". Filling the third row
    // scrolls "abcd" out, and "mn" leaves the cursor in column 5.
    Write("abcdefghijklmn");
    EXPECT_EQ(Cut(1, 1, 10), "##########");
    EXPECT_EQ(Cut(2, 1, 10), "##efgh####");
    EXPECT_EQ(Cut(3, 1, 10), "##ijkl####");
    EXPECT_EQ(Cut(4, 1, 10), "##mn  ####");
    EXPECT_EQ(Cut(5, 1, 10), "##########");
    EXPECT_EQ(dosio::GetCursorPos(0), Cursor(5, 4));
    EXPECT_EQ(scripted::Cell(3, 4) >> 8, 0x1E); // the new line is blank in the attribute
    EXPECT_TRUE(scripted::ScrolledRows().empty());
}

TEST_F(WindowTest, ControlCharactersMoveTheCursorInsideTheWindow)
{
    ASSERT_TRUE(SetWindow(3, 2, 6, 4));
    ClearWindow();
    Write("ab\rX");
    EXPECT_EQ(Cut(2, 3, 6), "Xb  ");
    // The cursor is in column 4 after the X, so the first BS reaches column 3 and the others do
    // nothing. Y replaces X, and b stays.
    Write("\b\b\bY"); // BS stops at the left edge
    EXPECT_EQ(Cut(2, 3, 6), "Yb  ");
    Write("\n"); // LF keeps the column
    EXPECT_EQ(dosio::GetCursorPos(0), Cursor(4, 3));
    // From row 3 the first LF reaches the bottom row; the scroll then pushes "Yb" out, and Z lands
    // in the kept column 4.
    Write("\n\nZ"); // the second LF scrolls
    EXPECT_EQ(Cut(2, 3, 6), "    ");
    EXPECT_EQ(Cut(4, 3, 6), " Z  ");
    int beeps = scripted::BeepCount();
    Write("\a");
    EXPECT_EQ(scripted::BeepCount(), beeps + 1);
    EXPECT_EQ(dosio::GetCursorPos(0), Cursor(5, 4));
    EXPECT_EQ(Cut(4, 3, 6), " Z  ");
}

TEST_F(WindowTest, ACursorLeftOutsideTheWindowIsPulledIn)
{
    ASSERT_TRUE(SetWindow(3, 2, 6, 4));
    ClearWindow();
    // Set through the BIOS cursor, since GoToXY would ignore a place outside the window.
    dosio::SetCursorPos(0, Cursor(70, 20));
    Write("Q"); // written at the bottom right, so the window scrolls
    // Q went to column 6, row 4, and the wrap after it moved it up to row 3.
    EXPECT_EQ(Cut(3, 6, 6), "Q");
    EXPECT_EQ(Cut(20, 70, 70), " ");
}

} // namespace
} // namespace numora::shell
