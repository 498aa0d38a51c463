// Line editor: one edit line of up to 255 characters, edited in place on the
// console across screen-line wraps, with insert/overwrite and history recall.
#include "calc/console/console.h"

#include <algorithm>
#include <cstring>

namespace numora::console {

bool PlainReturn = true;

namespace {

enum class Move : std::uint8_t { ToIndex = 0, Right = 1, End = 2, Home = 0xFE, Left = 0xFF };
enum class Recall : std::uint8_t { Clear = 0, Older = 1, Newer = 0xFF };

// Key codes as ReadKey delivers them.
constexpr std::uint16_t KeyInsert = 0x5200;
constexpr std::uint16_t KeyDelete = 0x5300;
constexpr std::uint16_t KeyBackspace = 0x08;
constexpr std::uint16_t KeyLeft = 0x4B00;
constexpr std::uint16_t KeyRight = 0x4D00;
constexpr std::uint16_t KeyHome = 0x4700;
constexpr std::uint16_t KeyEnd = 0x4F00;
constexpr std::uint16_t KeyUp = 0x4800;
constexpr std::uint16_t KeyDown = 0x5000;
constexpr std::uint16_t KeyEscape = 0x1B;
constexpr std::uint16_t KeyReturn = 0x0D;

struct EditState {
    ShortText& line;
    std::uint16_t index; // 1-based; length + 1 is after the last character
    // Where the cursor is: the editor moves it itself and reads it back only
    // after a character it wrote (the console or a window may wrap there).
    dosio::CursorPos cursor;
    bool overwrite = false;
    std::uint16_t history_index = 0;
};

dosio::CursorPos NextCell(dosio::CursorPos pos)
{
    std::uint16_t row_start = pos & 0xFF00;
    return static_cast<dosio::CursorPos>(row_start + 0x0100 + ScreenMargins.left);
}

dosio::CursorPos PreviousCell(dosio::CursorPos pos)
{
    std::uint16_t row_start = pos & 0xFF00;
    return static_cast<dosio::CursorPos>(row_start - 0x0100 + ScreenMargins.right);
}

std::uint8_t Col(dosio::CursorPos pos)
{
    return dosio::CursorCol(pos);
}

void MoveCursor(EditState& edit, Move mode)
{
    dosio::CursorPos pos = edit.cursor;
    std::uint8_t left = ScreenMargins.left;
    std::uint8_t right = ScreenMargins.right;
    switch (mode) {
    case Move::ToIndex:
        for (std::uint16_t i = 1; i < edit.index; ++i)
            pos = Col(pos) < right ? pos + 1 : NextCell(pos);
        break;
    case Move::Left:
        if (edit.index > 1) {
            --edit.index;
            pos = Col(pos) == left ? PreviousCell(pos) : pos - 1;
        }
        break;
    case Move::Right:
        if (edit.line.length >= edit.index) {
            ++edit.index;
            pos = Col(pos) == right ? NextCell(pos) : pos + 1;
        }
        break;
    case Move::Home:
        for (; edit.index > 1; --edit.index)
            pos = Col(pos) > left ? pos - 1 : PreviousCell(pos);
        break;
    case Move::End:
        for (; edit.line.length >= edit.index; ++edit.index)
            pos = Col(pos) < right ? pos + 1 : NextCell(pos);
        break;
    }
    SetCursor(pos);
    edit.cursor = pos;
}

void TypeChar(EditState& edit, char ch)
{
    ShortText& line = edit.line;
    std::uint16_t scratch = 0;
    // The common key: typed at the end of the line, in either mode it is
    // appended and echoed, and there is no tail to redraw.
    if (edit.index > line.length && line.length < ShortText::Capacity) {
        line[edit.index] = ch;
        line.length = static_cast<std::uint8_t>(edit.index);
        ++edit.index;
        edit.cursor = EchoChar(ch, edit.cursor, scratch);
        return;
    }
    // A key the full line cannot take is refused with the bell, nothing else.
    if (edit.index > ShortText::Capacity ||
        (!edit.overwrite && line.length == ShortText::Capacity)) {
        dosio::Beep();
        return;
    }
    if (edit.overwrite && edit.index <= line.length) {
        line[edit.index] = ch;
    } else {
        for (std::uint16_t i = line.length; i >= edit.index; --i)
            line[i + 1] = line[i];
        line[edit.index] = ch;
        ++line.length;
    }
    ++edit.index;
    edit.cursor = EchoChar(ch, edit.cursor, scratch);
    if (!edit.overwrite)
        edit.cursor = RedrawTail(line, edit.index, false, false, edit.cursor);
}

void DeleteChar(EditState& edit, bool backspace)
{
    ShortText& line = edit.line;
    if (backspace) {
        if (edit.index < 2)
            return;
        --edit.index;
        dosio::CursorPos pos = edit.cursor;
        edit.cursor = Col(pos) == ScreenMargins.left ? PreviousCell(pos) : pos - 1;
        SetCursor(edit.cursor);
    }
    if (edit.index <= line.length) {
        for (std::uint16_t i = edit.index; i < line.length; ++i)
            line[i] = line[i + 1];
        --line.length;
    }
    edit.cursor = RedrawTail(line, edit.index, true, false, edit.cursor);
}

void RecallLine(EditState& edit, Recall direction)
{
    MoveCursor(edit, Move::Home);
    switch (direction) {
    case Recall::Clear:
        edit.history_index = 0;
        break;
    case Recall::Newer:
        if (edit.history_index > 0)
            --edit.history_index;
        break;
    case Recall::Older:
        if (!HistoryLine(edit.history_index + 1).Empty())
            ++edit.history_index;
        break;
    }
    edit.cursor = RedrawTail(edit.line, 1, false, true, edit.cursor);
    if (edit.history_index != 0)
        edit.line = HistoryLine(edit.history_index);
    else
        edit.line.Clear();
    edit.cursor = RedrawTail(edit.line, 1, false, false, edit.cursor);
    MoveCursor(edit, Move::End);
}

void Trim(ShortText& line)
{
    std::uint16_t first = 1;
    while (first <= line.length && line[first] == ' ')
        ++first;
    std::uint16_t last = line.length;
    while (last >= first && line[last] == ' ')
        --last;
    std::uint16_t kept = first <= last ? last - first + 1 : 0;
    if (first > 1 && kept > 0) // mostly the text starts the line and stays
        std::memmove(&line[1], &line[first], kept);
    line.length = static_cast<std::uint8_t>(kept);
}

// Plain lines (a dumb terminal, line mode): the line is written as text and
// edited at its end only. Printable keys are appended, Backspace erases the
// last character and Escape the whole line (each character written over
// with a space, as a terminal's own line editing does), Up and Down recall
// from the history; other keys ring the bell.
void ErasePlain(std::uint16_t count)
{
    for (std::uint16_t i = 0; i < count; ++i)
        WriteText("\b \b");
}

void ReadPlainLine(ShortText& line)
{
    WriteText(line.View());
    std::uint16_t history_index = 0;
    for (;;) {
        std::uint16_t key = ReadKey();
        if (key >= 0x20 && key <= 0x7E) {
            if (line.length == ShortText::Capacity) {
                dosio::Beep();
                continue;
            }
            line.Append(static_cast<char>(key));
            WriteText({&line[line.length], 1});
            continue;
        }
        switch (key) {
        case KeyBackspace:
            if (line.length > 0) {
                --line.length;
                ErasePlain(1);
            }
            break;
        case KeyEscape:
        case KeyUp:
        case KeyDown:
            ErasePlain(line.length);
            if (key == KeyUp && !HistoryLine(history_index + 1).Empty())
                ++history_index;
            else if (key == KeyDown && history_index > 0)
                --history_index;
            else if (key == KeyEscape)
                history_index = 0;
            line = history_index != 0 ? HistoryLine(history_index) : ShortText();
            WriteText(line.View());
            break;
        case KeyReturn:
            PlainReturn =
                (dosio::GetKeyboardFlags() & (dosio::RightShiftBit | dosio::LeftShiftBit)) == 0;
            WriteText("\r\n");
            return;
        default:
            dosio::Beep();
            break;
        }
    }
}

} // namespace

void ReadLine(ShortText& line, std::uint16_t start_index)
{
    if (dosio::LineMode()) [[unlikely]] {
        ReadPlainLine(line);
        Trim(line);
        if (!line.Empty())
            HistoryStore(line);
        return;
    }
    dosio::SetKeyboardFlags(dosio::GetKeyboardFlags() | dosio::InsertBit);
    EditState edit{line, std::max<std::uint16_t>(start_index, 1), GetCursor()};
    if (line.length + 1 < edit.index)
        edit.index = static_cast<std::uint16_t>(line.length + 1);
    edit.cursor = RedrawTail(line, 1, false, false, edit.cursor);
    MoveCursor(edit, Move::ToIndex);
    for (bool done = false; !done;) {
        std::uint16_t key = ReadKey();
        // The common key first: no editing key is a printable character.
        if (key >= 0x20 && key <= 0x7E) {
            TypeChar(edit, static_cast<char>(key));
            continue;
        }
        // An editing key moves from where the cursor is: the screen may
        // have moved under the line while the key was awaited (a terminal
        // resized), which only a written character would otherwise show.
        edit.cursor = GetCursor();
        switch (key) {
        case KeyInsert:
            edit.overwrite = !edit.overwrite;
            break;
        case KeyDelete:
            DeleteChar(edit, false);
            break;
        case KeyBackspace:
            DeleteChar(edit, true);
            break;
        case KeyLeft:
            MoveCursor(edit, Move::Left);
            break;
        case KeyRight:
            MoveCursor(edit, Move::Right);
            break;
        case KeyHome:
            MoveCursor(edit, Move::Home);
            break;
        case KeyEnd:
            MoveCursor(edit, Move::End);
            break;
        case KeyUp:
            RecallLine(edit, Recall::Older);
            break;
        case KeyDown:
            RecallLine(edit, Recall::Newer);
            break;
        case KeyEscape:
            RecallLine(edit, Recall::Clear);
            break;
        case KeyReturn:
            PlainReturn =
                (dosio::GetKeyboardFlags() & (dosio::RightShiftBit | dosio::LeftShiftBit)) == 0;
            done = true;
            break;
        default:
            dosio::Beep(); // a key the editor does not take
            break;
        }
    }
    MoveCursor(edit, Move::End);
    if (Col(edit.cursor) != ScreenMargins.left || line.Empty())
        WriteText("\r\n");
    Trim(line);
    if (line.Empty())
        return;
    HistoryStore(line); // an earlier copy moves to the front
}

} // namespace numora::console
