// The pager on the scripted machine: the key table over small tables, the
// bars, the video modes it uses and restores, and the key drain.
#include "dosio/dosio.h"
#include "dosio/scripted.h"
#include "help/help.h"
#include "help/help_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace numora::help {
namespace {

namespace scripted = dosio::scripted;

// The high byte is the scan code and the low byte the character, 0 for a key that has none. GetKey
// drops the scan code of a character key, so a test that calls ActOnKey directly passes 0x001B for
// Escape, while one that feeds the machine uses the constant below.
constexpr std::uint16_t Up = 0x4800;
constexpr std::uint16_t Down = 0x5000;
constexpr std::uint16_t PgUp = 0x4900;
constexpr std::uint16_t PgDn = 0x5100;
constexpr std::uint16_t Home = 0x4700;
constexpr std::uint16_t End = 0x4F00;
constexpr std::uint16_t ShiftTab = 0x0F00;
constexpr std::uint16_t Escape = 0x011B; // as the BIOS delivers it: scan 01h, AL 1Bh

// The scripted machine as numhelp starts on it, in video mode `mode`, on a
// host that shows `columns` x `rows` of the screen (0: all of it).
void StartMachine(std::uint8_t mode = 3, std::uint8_t columns = 0, std::uint8_t rows = 0)
{
    scripted::Setup setup;
    setup.name = "numhelp";
    setup.mode = mode;
    setup.view_columns = columns;
    setup.view_rows = rows;
    scripted::Start(setup);
}

// A table of `count` lines "line 1" .. "line count".
std::vector<std::uint8_t> NumberedTable(int count)
{
    // The table is returned by value, and a test keeps it in a local variable because StartOn and
    // Press take spans that merely point into it.
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n)
        lines.push_back("line " + std::to_string(n));
    return *BuildHelpTable(lines);
}

// What row 1..23 shows when line `n` of a NumberedTable(count) is on it.
std::string ExpectedRow(int n, int count)
{
    // The four spaces are the table's margin. A number outside 1..count gives a blank row, and the
    // padding to 80 matches the full row that ScreenRow returns.
    std::string row = n >= 1 && n <= count ? "    line " + std::to_string(n) : "";
    row.resize(80, ' ');
    return row;
}

// Rows 1..23 that do not hold what TopLine says they should, with their text.
std::string WrongRows(int count)
{
    std::string wrong;
    for (int row = 1; row <= 23; ++row) {
        std::string shown = scripted::ScreenRow(static_cast<std::uint8_t>(row));
        if (shown != ExpectedRow(TopLine + row - 1, count))
            wrong += "row " + std::to_string(row) + ": '" + shown + "'\n";
    }
    return wrong;
}

// Runs the pager's steps one by one instead of RunPager, so that a test can look at the screen and
// the pager's variables after each key. Those variables are shared by all tests here, which is why
// each case in a loop starts the pager anew.
class PagerTest : public ::testing::Test {
protected:
    void StartOn(std::span<const std::uint8_t> table, std::uint8_t mode = 3)
    {
        // FitView is left out, so the pager works with the whole screen whatever the host shows.
        StartMachine(mode);
        InitHelp();
        InitVideo();
        DrawBars();
        DrawText(table);
    }
    // As RunPager starts on a host that shows `columns` x `rows`.
    void StartOnView(std::span<const std::uint8_t> table, std::uint8_t columns, std::uint8_t rows)
    {
        // FitView has to come before the drawing, because the bars and the text are laid out for
        // the size the host shows.
        StartMachine(3, columns, rows);
        InitHelp();
        InitVideo();
        FitView();
        DrawBars();
        DrawText(table);
    }
    // One key as the key loop carries it out.
    void Press(std::span<const std::uint8_t> table, std::uint16_t key)
    {
        // A key can change the screen itself, as a one-line scroll does, or leave RedrawFlag set
        // to ask for the whole text to be drawn again.
        ActOnKey(table, key);
        if (RedrawFlag)
            DrawText(table);
    }
};

struct KeyCase {
    const char* trace;
    int lines;
    std::vector<std::uint16_t> keys;
    int top_line;
};

TEST_F(PagerTest, KeysMoveTheTextAndTheScreenFollows)
{
    const std::vector<KeyCase> cases = {
        {"Up at the top", 60, {Up}, 1},
        {"PgUp at the top", 60, {PgUp}, 1},
        {"Home at the top", 60, {Home}, 1},
        {"Down scrolls one line", 60, {Down, Down}, 3},
        {"Up after Down", 60, {Down, Down, Up}, 2},
        {"End puts the last line on row 23", 60, {End}, 38},
        {"Down at the bottom", 60, {End, Down}, 38},
        {"PgDn at the bottom", 60, {End, PgDn}, 38},
        {"End at the bottom", 60, {End, End}, 38},
        {"PgDn turns 22 lines", 60, {PgDn}, 23},
        {"PgDn near the end stops at N - 22", 60, {PgDn, PgDn}, 38},
        {"PgUp turns back 22 lines", 60, {End, PgUp}, 16},
        {"PgUp near the top stops at 1", 60, {End, PgUp, PgUp}, 1},
        {"PgUp from line 2 stops at 1", 60, {Down, PgUp}, 1},
        {"Home from the bottom", 60, {End, Home}, 1},
        {"Down up to the bottom line", 25, {Down, Down, Down}, 3},
        {"one line more than a screen", 24, {PgDn}, 2},
        {"exactly a screen: nothing moves", 23, {Down, PgDn, End}, 1},
        {"short text: nothing moves", 10, {Down, PgDn, End, Up, PgUp, Home}, 1},
        {"other keys are ignored", 60, {0x3B00, 0x0041, 0x1C0D, 0x5300}, 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.trace);
        auto table = NumberedTable(c.lines);
        StartOn(table);
        for (std::uint16_t key : c.keys)
            Press(table, key);
        EXPECT_EQ(TopLine, c.top_line);
        EXPECT_EQ(WrongRows(c.lines), "");
        // The title's 6 characters start at (80 - 6) / 2 = 37. The key bar's 52 start at 14, and
        // "escape to exit" is its last 14, from column 52 to 65.
        EXPECT_EQ(scripted::ScreenRow(0).substr(37, 6), "Numora");
        EXPECT_EQ(scripted::ScreenRow(24).substr(52), "escape to exit" + std::string(14, ' '));
        EXPECT_FALSE(QuitFlag);
    }
}

// The end position alone would not show a needless redraw, which leaves the same text on the
// screen. A foreign cell planted among the text does show it.
TEST_F(PagerTest, KeysThatCannotMoveLeaveTheScreenAlone)
{
    struct Case {
        const char* trace;
        int lines;
        std::vector<std::uint16_t> before;
        std::uint16_t key;
    };
    const std::vector<Case> cases = {
        {"Up at the top", 60, {}, Up},           {"PgUp at the top", 60, {}, PgUp},
        {"Home at the top", 60, {}, Home},       {"Down at the bottom", 60, {End}, Down},
        {"PgDn at the bottom", 60, {End}, PgDn}, {"End at the bottom", 60, {End}, End},
        {"Down on a short text", 10, {}, Down},  {"End on a short text", 10, {}, End},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        auto table = NumberedTable(c.lines);
        StartOn(table);
        for (std::uint16_t key : c.before)
            Press(table, key);
        // A mark that any redraw or scroll of rows 1..23 would wipe out.
        dosio::PokeVideo(VideoSegment, 12 * 160 + 150, 0x4E2A);
        const int top = TopLine;
        // ActOnKey is called without Press, so that RedrawFlag is seen as the key left it and no
        // DrawText wipes out the mark.
        ActOnKey(table, c.key);
        EXPECT_EQ(TopLine, top);
        EXPECT_FALSE(RedrawFlag);
        // A row takes 160 bytes and a cell 2, so the offset 12 * 160 + 150 written above is row
        // 12, column 75.
        EXPECT_EQ(scripted::Cell(12, 75), 0x4E2A);
    }
}

TEST_F(PagerTest, ShortTextShowsEmptyRowsInTheTextAttribute)
{
    auto table = NumberedTable(10);
    StartOn(table);
    EXPECT_EQ(scripted::ScreenRow(10), ExpectedRow(10, 10));
    for (std::uint8_t row = 11; row <= 23; ++row) {
        EXPECT_EQ(scripted::ScreenRow(row), std::string(80, ' ')) << "row " << int(row);
        // The attribute is checked as well as the blank, since rows below the text must be filled
        // in the text colour, 1Eh, and not just left empty.
        EXPECT_EQ(scripted::Cell(row, 40), 0x1E20) << "row " << int(row);
    }
}

TEST_F(PagerTest, ScrollTextMovesOnlyTheTextRows)
{
    auto table = NumberedTable(30);
    StartOn(table);
    // Differs from the 1Eh the screen was drawn in, so the blank row shows that scrolling fills
    // with the current attribute.
    TextAttribute = 0x0F;
    ScrollText(true);
    // The text has moved up one row. ScrollText leaves the freed row blank, and drawing a line
    // there is left to its caller.
    EXPECT_EQ(scripted::ScreenRow(1), ExpectedRow(2, 30));
    EXPECT_EQ(scripted::ScreenRow(22), ExpectedRow(23, 30));
    EXPECT_EQ(scripted::ScreenRow(23), std::string(80, ' '));
    EXPECT_EQ(scripted::Cell(23, 0), 0x0F20);
    ScrollText(false);
    EXPECT_EQ(scripted::ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(scripted::Cell(1, 79), 0x0F20);
    EXPECT_EQ(scripted::ScreenRow(2), ExpectedRow(2, 30));
    // The rows next to the text, 0 and 24, must keep their bars through both scrolls; 18h is the
    // first character of the key bar.
    EXPECT_EQ(scripted::ScreenRow(0).substr(37, 6), "Numora");
    EXPECT_EQ(scripted::ScreenRow(24).substr(14, 1), "\x18");
}

TEST_F(PagerTest, ShiftTabTurnsTheTextBrightWhiteOnBlack)
{
    auto table = NumberedTable(30);
    StartOn(table);
    // A cell holds the attribute in its high byte and the character in its low byte. Column 4 is
    // the first one behind the margin.
    EXPECT_EQ(scripted::Cell(1, 4), 0x1E00 | 'l');
    Press(table, ShiftTab);
    EXPECT_EQ(TextAttribute, 0x0F);
    for (std::uint8_t row = 1; row <= 23; ++row)
        EXPECT_EQ(scripted::Cell(row, 4) >> 8, 0x0F) << "row " << int(row);
    // The bars keep their own attribute when the text changes.
    EXPECT_EQ(scripted::Cell(0, 0) >> 8, 0x74);
    EXPECT_EQ(scripted::Cell(24, 0) >> 8, 0x74);
    EXPECT_EQ(WrongRows(30), "");
}

TEST_F(PagerTest, TitleAndKeyBarAreCentredInTheBarAttribute)
{
    auto table = NumberedTable(30);
    StartOn(table);
    EXPECT_EQ(scripted::ScreenRow(0), std::string(37, ' ') + "Numora" + std::string(37, ' '));
    const std::string key_bar = "\x18  \x19     pgup  pgdn     home  end     escape to exit";
    // The length gives the margin used below: (80 - 52) / 2 = 14 on either side.
    ASSERT_EQ(key_bar.size(), 52u);
    EXPECT_EQ(scripted::ScreenRow(24), std::string(14, ' ') + key_bar + std::string(14, ' '));
    for (std::uint8_t col = 0; col < 80; ++col) {
        EXPECT_EQ(scripted::Cell(0, col) >> 8, 0x74) << "col " << int(col);
        EXPECT_EQ(scripted::Cell(24, col) >> 8, 0x74) << "col " << int(col);
    }
}

TEST(CentreText, PadsToEightyColumnsWithTheExtraSpaceBehind)
{
    struct Case {
        std::string text;
        std::size_t front;
    };
    // The front gets (80 - length) / 2, rounded down: "abc" has 38 spaces before it and 39 behind,
    // and 79 characters have none before and one behind.
    const std::vector<Case> cases = {
        {"", 40},
        {"ab", 39},
        {"abc", 38},
        {"Numora", 37},
        {std::string(79, 'x'), 0},
        {std::string(80, 'x'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        std::string expected = std::string(c.front, ' ') + c.text;
        expected.resize(80, ' ');
        EXPECT_EQ(CentreText(c.text).View(), expected);
    }
}

// What the pager shows at its first key read, and the mode it ends in.
struct SeenAtKey {
    std::uint8_t mode;
    std::uint16_t bar_cell;
    std::uint16_t text_cell;
};
// Global because the hook that fills it takes no arguments.
SeenAtKey Seen;
// Runs inside the pager's key read, when the first page is drawn; after RunPager returns, the mode
// has been restored and this state can no longer be read.
void LookAtScreen()
{
    Seen = {dosio::GetVideoMode().mode, scripted::Cell(0, 0), scripted::Cell(1, 4)};
}

TEST(RunPager, UsesAnEightyColumnTextModeAndRestoresTheModeFound)
{
    struct Case {
        std::uint8_t start;
        std::uint8_t used;
        std::uint16_t segment;
        std::uint8_t text;
        std::uint8_t bar;
    };
    // The 40-column modes 0 and 1 go to their 80-column partners 2 and 3, modes 2, 3 and 7 are
    // kept, and the graphics modes 4 and 13h go to 3. Mode 7 has its video memory at B000h and its
    // own attributes.
    const std::vector<Case> cases = {
        {0, 2, 0xB800, 0x1E, 0x74}, {1, 3, 0xB800, 0x1E, 0x74}, {2, 2, 0xB800, 0x1E, 0x74},
        {3, 3, 0xB800, 0x1E, 0x74}, {4, 3, 0xB800, 0x1E, 0x74}, {0x13, 3, 0xB800, 0x1E, 0x74},
        {7, 7, 0xB000, 0x07, 0x70},
    };
    auto table = NumberedTable(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.start));
        StartMachine(c.start);
        // Cleared so that a hook that did not run cannot pass with the values of the case before.
        Seen = {};
        scripted::OnNextKeyRead(LookAtScreen);
        scripted::QueueKey(Escape);
        EXPECT_EQ(RunPager(table), 0);
        EXPECT_EQ(Seen.mode, c.used);
        EXPECT_EQ(VideoSegment, c.segment);
        EXPECT_EQ(Seen.bar_cell, (c.bar << 8) | ' ');
        EXPECT_EQ(Seen.text_cell, (c.text << 8) | 'l');
        EXPECT_EQ(dosio::GetVideoMode().mode, c.start);
    }
}

TEST_F(PagerTest, MonochromeShiftTabGivesBrightText)
{
    auto table = NumberedTable(30);
    StartOn(table, 7);
    EXPECT_EQ(scripted::Cell(1, 4), 0x0700 | 'l');
    EXPECT_EQ(scripted::Cell(24, 0), 0x7020);
    // Shift-Tab gives the attribute 0Fh here as in the colour modes, although the text starts from
    // 07h instead of 1Eh.
    Press(table, ShiftTab);
    EXPECT_EQ(scripted::Cell(1, 4), 0x0F00 | 'l');
}

TEST(RunPager, KeysTypedAheadCollapseIntoTheLastOne)
{
    auto table = NumberedTable(60);
    StartMachine();
    for (std::uint16_t key : {End, PgDn, Escape, Down})
        ASSERT_TRUE(scripted::TypeKey(key));
    // Nothing more is typed: the scripted machine ends the run at the next read.
    EXPECT_THROW(RunPager(table), scripted::ScriptedExit);
    EXPECT_EQ(TopLine, 2);
    EXPECT_FALSE(QuitFlag);
}

TEST(GetKey, CharacterKeysLoseTheirScanCode)
{
    StartMachine();
    scripted::QueueKey(0x1E61);
    EXPECT_EQ(GetKey(), 0x0061);
    scripted::QueueKey(0x0F00);
    EXPECT_EQ(GetKey(), 0x0F00);
    // Two keys typed ahead: the first is dropped, and the Escape that remains loses its scan code
    // like any character key.
    scripted::TypeKey(0x4800);
    scripted::TypeKey(0x011B);
    EXPECT_EQ(GetKey(), 0x001B);
    // Nothing may be left waiting after the drain.
    std::uint16_t code = 0;
    EXPECT_FALSE(dosio::KeyAvailable(code));
}

TEST(HelpLine, ReadsOnlyWhatTheTableHolds)
{
    struct Case {
        const char* trace;
        std::vector<std::uint8_t> table;
        std::uint16_t n;
        std::string_view line;
    };
    // The bytes are margin, line count and offsets, two bytes each, then a length and the text. In
    // the first case the margin of 2 and the text at offset 6 give "  hi".
    const std::vector<Case> cases = {
        {"a good line", {2, 0, 1, 0, 6, 0, 2, 'h', 'i'}, 1, "  hi"},
        {"line 0", {2, 0, 1, 0, 6, 0, 2, 'h', 'i'}, 0, ""},
        {"beyond N", {2, 0, 1, 0, 6, 0, 2, 'h', 'i'}, 2, ""},
        {"empty line", {4, 0, 1, 0, 6, 0, 0}, 1, "    "},
        {"no table", {}, 1, ""},
        {"header only", {4, 0}, 1, ""},
        {"N larger than the offsets", {4, 0, 9, 0}, 5, ""},
        {"offset past the end", {0, 0, 1, 0, 0xFF, 0x7F}, 1, ""},
        {"length past the end", {0, 0, 1, 0, 6, 0, 200, 'a', 'b'}, 1, "ab"},
    };
    // A line that cannot be located gives an empty text without even the margin, while one whose
    // length runs past the table is cut at its end: 200 becomes the 2 bytes present.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(HelpLine(c.table, c.n).View(), c.line);
    }
}

TEST_F(PagerTest, ASmallHostPagesByTheRowsItShows)
{
    struct Case {
        const char* trace;
        std::uint8_t rows;
        std::vector<std::uint16_t> keys;
        int top_line;
    };
    // 12 rows: title, text rows 1..10, key bar; a page is 9 lines.
    const std::vector<Case> cases = {
        {"PgDn turns a page less one line", 12, {PgDn}, 10},
        {"Space turns a page too", 12, {0x0020}, 10},
        {"PgUp turns back", 12, {PgDn, PgDn, PgUp}, 10},
        {"End puts the last line on the last row shown", 12, {End}, 51},
        {"PgDn stops at the last page", 12, {End, PgUp, PgDn, PgDn}, 51},
        {"Down at the bottom", 12, {End, Down}, 51},
        {"Down scrolls one line", 12, {Down, Down}, 3},
        {"Up after End", 12, {End, Up}, 50},
        // 24 rows: text rows 1..22, one line stays in view per page.
        {"24 rows", 24, {PgDn}, 22},
        {"24 rows, End", 24, {End}, 39},
    };
    // With 12 rows, 10 show text, so the last top line is 60 - 9 = 51 and a page moves 9 lines,
    // from 1 to 10. With 24 rows, 22 show text, a page moves 21 lines and End stops at 39.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        auto table = NumberedTable(60);
        StartOnView(table, 80, c.rows);
        // One row goes to the title and one to the key bar, and row numbers start at 0.
        const int last_row = c.rows - 2;
        EXPECT_EQ(LastTextRow, last_row);
        for (std::uint16_t key : c.keys)
            Press(table, key);
        EXPECT_EQ(TopLine, c.top_line);
        for (int row = 1; row <= last_row; ++row)
            EXPECT_EQ(scripted::ScreenRow(static_cast<std::uint8_t>(row)),
                      ExpectedRow(TopLine + row - 1, 60))
                << "row " << row;
        // The key bar stays in screen row 24 even when the host shows fewer rows.
        EXPECT_EQ(scripted::ScreenRow(0).substr(37, 6), "Numora");
        EXPECT_EQ(scripted::ScreenRow(24).substr(52, 14), "escape to exit");
    }
}

TEST_F(PagerTest, ANarrowHostGetsItsBarsCentredAndTheTextSideways)
{
    // Lines of 72 characters behind the margin of 4: 76 columns in all.
    std::vector<std::string> lines;
    for (int n = 1; n <= 30; ++n) {
        std::string line = "line " + std::to_string(n) + " ";
        // The letter depends on the column, so a text shifted by the wrong amount does not compare
        // equal. The "$" added at the end marks column 75 of the full line.
        while (line.size() < 71)
            line += static_cast<char>('a' + line.size() % 26);
        lines.push_back(line + "$");
    }
    auto table = *BuildHelpTable(lines);
    StartOnView(table, 40, 12);
    EXPECT_EQ(ViewColumns, 40);
    // Centred in 40 columns: the title starts at (40 - 6) / 2 = 17, and the 28 characters of the
    // short key bar at 6.
    EXPECT_EQ(scripted::TrimmedRow(0), std::string(17, ' ') + "Numora");
    const std::string short_bar = "\x18\x19 pgup pgdn \x1b\x1a /find q=quit";
    EXPECT_EQ(scripted::TrimmedRow(24), std::string(6, ' ') + short_bar);
    // The bar's colour reaches the last visible column, beyond the end of its text at column 33.
    EXPECT_EQ(scripted::Cell(24, 39) >> 8, 0x74);

    struct Step {
        std::uint16_t key;
        int left;
    };
    // 4D00h moves right and 4B00h left by 20 columns, half the view. The furthest shift is 76 - 40
    // = 36, so the second step right is cut from 40 to 36, and going back passes 16 before it
    // stops at 0.
    const std::vector<Step> steps = {
        {0x4B00, 0}, {0x4D00, 20}, {0x4D00, 36}, {0x4D00, 36}, {0x4B00, 16}, {0x4B00, 0},
    };
    for (const Step& step : steps) {
        Press(table, step.key);
        EXPECT_EQ(LeftColumn, step.left);
        const std::string full = "    " + lines[0];
        EXPECT_EQ(scripted::ScreenRow(1).substr(0, 40), full.substr(step.left, 40));
    }
    // At the far right the last character of every line is in view.
    Press(table, 0x4D00);
    Press(table, 0x4D00);
    EXPECT_EQ(scripted::ScreenRow(1)[39], '$');
    EXPECT_EQ(scripted::ScreenRow(10)[39], '$');
    // Down draws its new row shifted as well.
    Press(table, Down);
    EXPECT_EQ(scripted::ScreenRow(10).substr(0, 40), ("    " + lines[10]).substr(36, 40));
}

TEST_F(PagerTest, AWideHostHasNoSidewaysScroll)
{
    auto table = NumberedTable(30);
    StartOnView(table, 80, 25);
    Press(table, 0x4D00);
    // The key must neither shift the text nor ask for a redraw when all 80 columns are in view.
    EXPECT_EQ(LeftColumn, 0);
    EXPECT_FALSE(RedrawFlag);
}

TEST_F(PagerTest, QCtrlCAndEscapeLeave)
{
    // The codes are those GetKey returns, without scan codes.
    for (std::uint16_t key :
         {std::uint16_t{0x0071}, std::uint16_t{0x0003}, std::uint16_t{0x001B}}) {
        SCOPED_TRACE(key);
        auto table = NumberedTable(30);
        StartOn(table);
        Press(table, key);
        EXPECT_TRUE(QuitFlag);
    }
}

// A table whose lines name what a search finds.
std::vector<std::uint8_t> SearchTable()
{
    std::vector<std::string> lines(80, "nothing here");
    lines[4] = "the first Sigma sign and sigma again"; // line 5
    lines[49] = "a sigma further down";                // line 50
    lines[69] = "and the last SIGMA";                  // line 70
    return *BuildHelpTable(lines);
}

TEST_F(PagerTest, SlashSearchesForwardAndNFindsTheNextHit)
{
    auto table = SearchTable();
    StartOn(table);
    // The text is queued before the slash is pressed, because the prompt reads its keys before
    // Press returns.
    scripted::QueueText("sigma\r");
    Press(table, 0x002F);
    // Line 5 is on the page: it does not move, the hit is highlighted.
    EXPECT_EQ(TopLine, 1);
    EXPECT_EQ(HitLine, 5);
    EXPECT_EQ(HitColumn, 14); // "    the first " before it
    EXPECT_EQ(scripted::Cell(5, 14), 0x7000 | 'S');
    // The highlight covers exactly the five characters found, columns 14 to 18; its neighbours 13
    // and 19 keep the text attribute.
    EXPECT_EQ(scripted::Cell(5, 18), 0x7000 | 'a');
    EXPECT_EQ(scripted::Cell(5, 19) >> 8, 0x1E);
    EXPECT_EQ(scripted::Cell(5, 13) >> 8, 0x1E);
    // The key bar is back after the prompt, the cursor hidden again.
    EXPECT_EQ(scripted::ScreenRow(24).substr(52, 14), "escape to exit");

    struct Step {
        int line;
        int column;
        int top;
    };
    const std::vector<Step> steps = {
        {5, 29, 1},   // the second hit on the same line
        {50, 6, 50},  // off the page: it becomes the top line
        {70, 17, 50}, // on the page: nothing moves
    };
    for (const Step& step : steps) {
        Press(table, 0x006E);
        EXPECT_EQ(HitLine, step.line);
        EXPECT_EQ(HitColumn, step.column);
        EXPECT_EQ(TopLine, step.top);
        const int row = step.line - TopLine + 1;
        EXPECT_EQ(scripted::Cell(static_cast<std::uint8_t>(row),
                                 static_cast<std::uint8_t>(step.column)) >>
                      8,
                  0x70);
    }
    // No more: the key bar says so, nothing moves, the next key restores it.
    Press(table, 0x006E);
    EXPECT_EQ(HitLine, 70);
    EXPECT_EQ(TopLine, 50);
    EXPECT_NE(scripted::ScreenRow(24).find("not found: sigma"), std::string::npos);
    Press(table, Up);
    EXPECT_EQ(scripted::ScreenRow(24).substr(52, 14), "escape to exit");
    // A new text found nowhere takes the old hit's highlight away.
    scripted::QueueText("omega\r");
    Press(table, 0x002F);
    // 0 stands for no hit, as lines are counted from 1.
    EXPECT_EQ(HitLine, 0);
    // Up has made 49 the top line, so the old hit is now on row 22.
    EXPECT_EQ(scripted::Cell(70 - TopLine + 1, 17) >> 8, 0x1E);
    // Return on nothing looks for the last text again, from the page's top.
    scripted::QueueText("\r");
    Press(table, 0x002F);
    EXPECT_NE(scripted::ScreenRow(24).find("not found: omega"), std::string::npos);
}

TEST_F(PagerTest, TheSearchPromptEditsAndCanBeLeft)
{
    struct Case {
        const char* trace;
        std::string typed;
        bool quit;
        int hit_line;
    };
    // The first case leaves "sigmA", which matches in spite of its case. In "s\b\b" the first
    // Backspace removes the letter, and the second finds nothing left and closes the prompt.
    const std::vector<Case> cases = {
        {"Backspace mends the text", "sigmx\bA\r", false, 5},
        {"a text found nowhere", "omega\r", false, 0},
        {"Escape gives up", "sigma\x1b", false, 0},
        {"Backspace on nothing gives up", "s\b\b", false, 0},
        {"Ctrl-C leaves the pager", "sig\x03", true, 0},
        {"Return on nothing finds nothing", "\r", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        auto table = SearchTable();
        StartOn(table);
        scripted::QueueText(c.typed);
        Press(table, 0x002F);
        EXPECT_EQ(QuitFlag, c.quit);
        EXPECT_EQ(HitLine, c.hit_line);
        // Byte 40h:61h of the BIOS data area is the cursor's start line, and 20h there is the bit
        // that hides it.
        EXPECT_EQ(dosio::PeekByte(0x40, 0x61), 0x20); // the cursor hidden again
        EXPECT_EQ(TopLine, 1);
        EXPECT_NE(scripted::ScreenRow(0).find("Numora"), std::string::npos);
    }
}

TEST_F(PagerTest, ASearchHitOutOfViewOnANarrowHostIsBroughtIntoIt)
{
    std::vector<std::string> lines(40, "nothing here");
    lines[29] = std::string(60, '.') + "target";
    auto table = *BuildHelpTable(lines);
    StartOnView(table, 40, 12);
    scripted::QueueText("TARGET\r");
    Press(table, 0x002F);
    EXPECT_EQ(HitLine, 30);
    EXPECT_EQ(TopLine, 30);
    // The shift is the smallest that shows the whole hit: 69 - 39 = 30, which puts its first
    // character at 64 - 30 = 34.
    EXPECT_EQ(LeftColumn, 30); // the hit's columns 64..69 end on column 39
    EXPECT_EQ(scripted::TrimmedRow(1, 34, 6), "target");
    EXPECT_EQ(scripted::Cell(1, 34), 0x7000 | 't');
}

TEST(FindText, FindsTheFirstPlaceFromWhereItStarts)
{
    std::vector<std::string> lines = {"alpha beta", "", "Beta gamma beta", "delta"};
    auto table = *BuildHelpTable(lines);
    struct Case {
        std::string text;
        std::uint16_t line;
        std::uint8_t col;
        bool found;
        std::uint16_t found_line;
        std::uint8_t found_col;
    };
    const std::vector<Case> cases = {
        {"beta", 1, 0, true, 1, 10},     {"BETA", 1, 11, true, 3, 4},
        {"beta", 3, 5, true, 3, 15},     {"beta", 3, 16, false, 3, 16},
        {"delta", 0, 0, true, 4, 4},     {"omega", 1, 0, false, 1, 0},
        {"", 1, 0, false, 1, 0},         {"a beta", 1, 0, true, 1, 8},
        {"    alpha", 1, 0, true, 1, 0}, {"delta", 5, 0, false, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " from " + std::to_string(c.line) + "," + std::to_string(c.col));
        // Copies, because FindText takes the starting place and writes the place found into the
        // same variables. On failure they must keep their values.
        std::uint16_t line = c.line;
        std::uint8_t col = c.col;
        EXPECT_EQ(FindText(table, c.text, line, col), c.found);
        EXPECT_EQ(line, c.found_line);
        EXPECT_EQ(col, c.found_col);
    }
}

TEST(GetKey, TheKeysAfterASlashStayForItsText)
{
    StartMachine();
    for (std::uint16_t key : {PgDn, std::uint16_t{0x352F}, std::uint16_t{0x1E61}})
        ASSERT_TRUE(scripted::TypeKey(key));
    // The keys before the slash are dropped as usual, but the drain stops at it; otherwise the
    // first letters of a search typed ahead would be lost.
    EXPECT_EQ(GetKey(), 0x002F);
    std::uint16_t code = 0;
    ASSERT_TRUE(dosio::KeyAvailable(code));
    // Still has its scan code, as GetKey has not taken it yet.
    EXPECT_EQ(code, 0x1E61);
}

// The BIOS raises interrupt 1Bh when Ctrl-Break is pressed, so calling it stands for the key.
void PressCtrlBreak()
{
    dosio::Regs regs;
    dosio::CallInterrupt(0x1B, regs);
}

TEST(RunPager, CtrlBreakLeavesAsEscapeDoes)
{
    auto table = NumberedTable(60);
    StartMachine(1);
    scripted::QueueKey(PgDn);
    scripted::QueueKey(Down);
    // The break comes during a key read, while the pager's own video mode is set, so leaving has
    // to restore mode 1.
    scripted::OnNextKeyRead(PressCtrlBreak);
    // The way out is the exception and not a return from RunPager, in which case -1 would remain
    // and fail the test.
    int code = -1;
    try {
        RunPager(table);
    } catch (const scripted::ScriptedExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dosio::GetVideoMode().mode, 1);
    EXPECT_EQ(scripted::ScreenText(), "");
}

} // namespace
} // namespace numora::help
