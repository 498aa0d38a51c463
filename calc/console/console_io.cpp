// Console output and key input: every character through DOS direct console
// I/O, the cursor through the BIOS, and the line margins learned from wraps.
#include "calc/console/console.h"

namespace numora::console {

Margins ScreenMargins;

void InitScreen()
{
    dosio::VideoState video = dosio::GetVideoMode(); // INT 10h, AH=0Fh
    ScreenMargins.left = 0;
    ScreenMargins.right = static_cast<std::uint8_t>(video.columns - 1);
    ScreenMargins.page = video.page;
    HistoryClear();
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

void LearnWrap(dosio::CursorPos at, dosio::CursorPos after, std::uint16_t& row_shift)
{
    ScreenMargins.left = dosio::CursorCol(after);
    ScreenMargins.right = dosio::CursorCol(at);
    if (dosio::CursorRow(after) == dosio::CursorRow(at))
        row_shift = static_cast<std::uint16_t>(row_shift + 0x0100);
}

// The pad space and the blanking are applied per character instead of on a
// copy of the text.
dosio::CursorPos RedrawTail(const ShortText& text, std::uint16_t start_index, bool pad, bool blank,
                            dosio::CursorPos at)
{
    std::uint16_t length = text.length;
    if (pad && length < ShortText::Capacity)
        ++length;
    dosio::CursorPos saved = at;
    std::uint16_t row_shift = 0;
    for (std::uint16_t i = start_index; i <= length; ++i) {
        char ch = blank || i > text.length ? ' ' : text[i];
        dosio::CursorPos after = EchoChar(ch, at, row_shift);
        if (i == start_index)
            saved = at; // where the first character really went
        at = after;
    }
    auto back = static_cast<dosio::CursorPos>(saved - row_shift);
    SetCursor(back);
    return back;
}

void RedrawTail(const ShortText& text, std::uint16_t start_index, bool pad, bool blank)
{
    RedrawTail(text, start_index, pad, blank, GetCursor());
}

} // namespace numora::console
