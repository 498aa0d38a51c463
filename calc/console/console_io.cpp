// Console output and key input: every character through DOS direct console
// I/O, the cursor through the BIOS, and the line margins learned from wraps.
#include "calc/console/console.h"

namespace numora::console {

Margins ScreenMargins;

namespace {

// Cursor before and after the last echoed character.
dosio::CursorPos PreviousPos = 0;
dosio::CursorPos CurrentPos = 0;

} // namespace

void InitScreen()
{
    dosio::VideoState video = dosio::GetVideoMode(); // INT 10h, AH=0Fh
    ScreenMargins.left = 0;
    ScreenMargins.right = static_cast<std::uint8_t>(video.columns - 1);
    ScreenMargins.page = video.page;
    PreviousPos = 0;
    CurrentPos = 0;
    HistoryBuffer[0] = 0;
}

std::uint16_t ReadKey()
{
    std::uint8_t ch = dosio::ConsoleInput(); // INT 21h, AH=07h
    if (ch != 0)
        return ch;
    return static_cast<std::uint16_t>(dosio::ConsoleInput() << 8);
}

void WriteText(std::string_view text)
{
    dosio::ConsoleOutputText(text); // INT 21h, AH=06h for each character
}

dosio::CursorPos GetCursor()
{
    return dosio::GetCursorPos(ScreenMargins.page);
}

void SetCursor(dosio::CursorPos pos)
{
    dosio::SetCursorPos(ScreenMargins.page, pos);
}

void EchoChar(char ch, bool first, std::uint16_t& row_shift)
{
    PreviousPos = first ? GetCursor() : CurrentPos;
    dosio::ConsoleOutput(static_cast<std::uint8_t>(ch));
    CurrentPos = GetCursor();
    // Only printable characters come here, so a smaller column means a wrap.
    if (dosio::CursorCol(CurrentPos) < dosio::CursorCol(PreviousPos)) {
        ScreenMargins.left = dosio::CursorCol(CurrentPos);
        ScreenMargins.right = dosio::CursorCol(PreviousPos);
        if (dosio::CursorRow(CurrentPos) == dosio::CursorRow(PreviousPos))
            row_shift = static_cast<std::uint16_t>(row_shift + 0x0100);
    }
}

// The pad space and the blanking are applied per character instead of on a
// copy of the text.
void RedrawTail(const ShortText& text, std::uint16_t start_index, bool pad, bool blank)
{
    std::uint16_t length = text.length;
    if (pad && length < ShortText::Capacity)
        ++length;
    dosio::CursorPos saved = GetCursor();
    std::uint16_t row_shift = 0;
    for (std::uint16_t i = start_index; i <= length; ++i) {
        char ch = blank || i > text.length ? ' ' : text[i];
        EchoChar(ch, i == start_index, row_shift);
    }
    SetCursor(static_cast<dosio::CursorPos>(saved - row_shift));
}

} // namespace numora::console
