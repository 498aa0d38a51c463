// Line editor on the scripted machine: editing keys, the 255-character
// limit, wraps across screen lines, recall and the history update.
#include "calc/console/console.h"
#include "key_script.h"

#include <gtest/gtest.h>

#include <string>

namespace numora::console {
namespace {

using dosio::MakeCursor;
using numora::testing::QueueScript;
using numora::testing::TrimmedRow;

constexpr std::uint8_t PromptRow = 5;

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dosio::scripted::Start();
        InitScreen();
        SetCursor(MakeCursor(PromptRow, 0));
        WriteText(">\b");
    }

    // Edits `initial` from `start_index` with the keys of `script`.
    ShortText Edit(std::string_view script, std::string_view initial = "",
                   std::uint16_t start_index = 1)
    {
        QueueScript(script);
        ShortText line(initial);
        ReadLine(line, start_index);
        return line;
    }
};

struct EditCase {
    const char* script;
    const char* line;       // returned text
    const char* screen_row; // the prompt row afterwards, trailing blanks removed
};

TEST_F(EditorTest, KeysEditTheLineAndTheScreenInStep)
{
    const EditCase cases[] = {
        {"abc<RET>", "abc", "abc"},
        {"abc<L><L>X<RET>", "aXbc", "aXbc"},
        {"abc<H><I>XY<RET>", "XYc", "XYc"},
        {"ab<I>cd<RET>", "abcd", "abcd"}, // overwrite at the end appends
        {"abc<I><L>Z<RET>", "abZ", "abZ"},
        {"abc<H><D><RET>", "bc", "bc"}, // the pad space erases the old last cell
        {"abc<B><B><RET>", "a", "a"},
        {"<B>ab<H><B><L><RET>", "ab", "ab"}, // nothing before the first character
        {"abc<H><R>Z<E>!<RET>", "aZbc!", "aZbc!"},
        {"abc<D><R><RET>", "abc", "abc"}, // Delete and Right at the end do nothing
        {"abc<ESC>x<RET>", "x", "x"},
        {"a\tb\x03<F1>\xE4\x7F"
         "c<RET>",
         "abc", "abc"},                   // ignored keys write nothing
        {"  1+2  <RET>", "1+2", "  1+2"}, // trimmed, not redrawn
        {"<RET>", "", ">"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        EXPECT_EQ(Edit(c.script).View(), c.line);
        EXPECT_EQ(TrimmedRow(PromptRow), c.screen_row);
        EXPECT_EQ(GetCursor(), MakeCursor(PromptRow + 1, 0)); // below the edited text
        EXPECT_TRUE(PlainReturn);
    }
}

TEST_F(EditorTest, InsertModeIgnoresKeysAtTheLimitAndOverwriteStopsAfterIndex255)
{
    std::string full(255, 'a');
    EXPECT_EQ(Edit(full + "bcd<RET>").View(), full);
    EXPECT_EQ(Edit("<H>XYZ<RET>", full).View(), full);

    SetUp();
    std::string b(300, 'b');
    EXPECT_EQ(Edit("<H><I>" + b + "<RET>", std::string(10, 'a')).View(), std::string(255, 'b'));
    SetUp();
    EXPECT_EQ(Edit("<I>" + b + "<RET>").View(), std::string(255, 'b'));
}

// A key refused by a full line, or one the editor does not take, rings the
// bell once; keys that only find nothing to do at an end of the line do not.
TEST_F(EditorTest, RefusedKeysRingTheBellOnce)
{
    std::string full(255, 'a');
    struct BellCase {
        std::string script;
        std::string initial;
        int beeps;
    } cases[] = {
        {"bcd<RET>", full, 3},
        {"<H><I>" + std::string(257, 'b') + "<RET>", "", 2}, // overwrite past index 255
        {"a\tb\x03<F1>\xE4\x7F<RET>", "", 5},
        {"<B><L><H><D><R><E><DN><U><ESC><I><I>x<RET>", "", 0},
    };
    for (const BellCase& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        SetUp();
        Edit(c.script, c.initial);
        EXPECT_EQ(dosio::scripted::BeepCount(), c.beeps);
    }
}

TEST_F(EditorTest, StartIndexPlacesTheCursorAndIsPulledBackToTheEnd)
{
    std::string twenty(20, 'x');
    EXPECT_EQ(Edit("Y<RET>", twenty, 100).View(), twenty + "Y");
    SetUp();
    EXPECT_EQ(Edit("Z<RET>", "abcdef", 3).View(), "abZcdef");
    SetUp();
    // Cursor on the start index before any key: Delete removes that character.
    EXPECT_EQ(Edit("<D><RET>", "abcdef", 6).View(), "abcde");
}

TEST_F(EditorTest, ALineThatFillsTheScreenLineWritesNoCrLf)
{
    std::string eighty(80, 'q');
    EXPECT_EQ(Edit(eighty + "<RET>").View(), eighty);
    EXPECT_EQ(GetCursor(), MakeCursor(PromptRow + 1, 0));
    EXPECT_EQ(TrimmedRow(PromptRow + 1), "");

    SetUp();
    EXPECT_EQ(Edit(std::string(79, 'q') + "<RET>").View(), std::string(79, 'q'));
    EXPECT_EQ(GetCursor(), MakeCursor(PromptRow + 1, 0));
}

TEST_F(EditorTest, CursorCrossesTheWrapBetweenScreenLines)
{
    std::string line;
    for (int i = 0; i < 85; ++i)
        line += static_cast<char>('A' + i % 26);
    std::string five_lefts = "<L><L><L><L><L>";

    // From index 86 (row 6, column 5) five Lefts reach the left margin; one
    // more goes to the right margin of the row above.
    std::string expected = line;
    expected.insert(79, "*");
    EXPECT_EQ(Edit(line + five_lefts + "<L>*<RET>").View(), expected);
    EXPECT_EQ(TrimmedRow(PromptRow), expected.substr(0, 80));
    EXPECT_EQ(TrimmedRow(PromptRow + 1), expected.substr(80));

    // Backspace at the left margin deletes the character at the right margin
    // of the row above and pulls the rest back across the wrap.
    SetUp();
    expected = line;
    expected.erase(79, 1);
    EXPECT_EQ(Edit(line + five_lefts + "<B><RET>").View(), expected);
    EXPECT_EQ(TrimmedRow(PromptRow), expected.substr(0, 80));
    EXPECT_EQ(TrimmedRow(PromptRow + 1), expected.substr(80));

    // Right from the right margin goes to the left margin of the next row.
    SetUp();
    std::string rights;
    for (int i = 0; i < 80; ++i)
        rights += "<R>";
    expected = line;
    expected.insert(80, "#");
    EXPECT_EQ(Edit(line + "<H>" + rights + "#<RET>").View(), expected);
    EXPECT_EQ(TrimmedRow(PromptRow + 1), expected.substr(80));
}

TEST_F(EditorTest, UpDownAndEscapeRecallFromTheHistory)
{
    struct RecallCase {
        const char* script;
        const char* line;
    } cases[] = {
        {"<U><RET>", "second"},
        {"<U><U><RET>", "first"},
        {"<U><U><DN><RET>", "second"},
        {"<U><U><U><U><RET>", "first"}, // Up at the oldest entry reloads it
        {"typed<U><DN><RET>", ""},      // back at index 0 the typed text is gone
        {"<DN>x<RET>", "x"},
        {"<U><U><ESC><U><RET>", "second"}, // Escape resets recall to the newest end
    };
    for (const RecallCase& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        Edit("first<RET>");
        Edit("second<RET>");
        EXPECT_EQ(Edit(c.script).View(), c.line);
    }
    // A recalled shorter line leaves no trace of the longer one on screen.
    SetUp();
    Edit("a much longer line<RET>");
    Edit("short<RET>");
    SetCursor(MakeCursor(PromptRow, 0));
    EXPECT_EQ(Edit("<U><U><DN><RET>").View(), "short");
    EXPECT_EQ(TrimmedRow(PromptRow), "short");
}

TEST_F(EditorTest, ReturnedLineGoesToTheFrontOfTheHistoryOnce)
{
    for (const char* script :
         {"a<RET>", "b<RET>", "c<RET>", "d<RET>", "  b <RET>", "<RET>", "   <RET>"})
        Edit(script);
    const char* expected[] = {"b", "d", "c", "a", ""};
    for (std::uint16_t n = 1; n <= 5; ++n)
        EXPECT_EQ(HistoryLine(n).View(), expected[n - 1]) << "entry " << n;
}

TEST_F(EditorTest, ShiftReturnClearsPlainReturnAndReturnsTheSameText)
{
    EXPECT_EQ(Edit("1,2<SRET>").View(), "1,2");
    EXPECT_FALSE(PlainReturn);
    EXPECT_EQ(Edit("1,2<RET>").View(), "1,2");
    EXPECT_TRUE(PlainReturn);
}

TEST_F(EditorTest, ReadLineSetsTheInsertBitOfTheKeyboardFlags)
{
    dosio::SetKeyboardFlags(0);
    Edit("x<RET>");
    EXPECT_EQ(dosio::GetKeyboardFlags() & dosio::InsertBit, dosio::InsertBit);
}

} // namespace
} // namespace numora::console
