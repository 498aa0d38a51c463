// The text-window screen facility: a window on the text screen with its own
// attribute, cleared and scrolled through the BIOS and written straight into
// video memory at the BIOS cursor.
#include "shell/shell.h"
#include "shell/window_internal.h"

#include <algorithm>

namespace numora::shell {

TextWindow Window;

namespace {

constexpr std::uint8_t TextMode80 = 3;
constexpr std::uint8_t MonoMode = 7;

std::uint16_t VideoSegment()
{
    return dosio::GetVideoMode().mode == MonoMode ? dosio::MonoSegment : dosio::ColourSegment;
}

std::uint16_t CellOffset(std::uint8_t row, std::uint8_t col)
{
    return static_cast<std::uint16_t>((row * Window.screen_cols + col) * 2);
}

// Window corners as 0-based BIOS positions.
dosio::CursorPos TopLeft()
{
    return dosio::MakeCursor(static_cast<std::uint8_t>(Window.y1 - 1),
                             static_cast<std::uint8_t>(Window.x1 - 1));
}
dosio::CursorPos BottomRight()
{
    return dosio::MakeCursor(static_cast<std::uint8_t>(Window.y2 - 1),
                             static_cast<std::uint8_t>(Window.x2 - 1));
}

} // namespace

void InitScreenFacility()
{
    dosio::VideoState video = dosio::GetVideoMode();
    if (video.mode > TextMode80 && video.mode != MonoMode)
        dosio::SetVideoMode(TextMode80);
    // The facility writes video memory, so it claims it before taking the
    // geometry: the cell under the cursor is written back unchanged (on a host
    // terminal this is what gives the screen its text mode's own size).
    dosio::CursorPos cursor = dosio::GetCursorPos(0);
    Window.screen_cols = dosio::GetVideoMode().columns;
    std::uint16_t offset = CellOffset(dosio::CursorRow(cursor), dosio::CursorCol(cursor));
    std::uint16_t cell = dosio::PeekVideo(VideoSegment(), offset);
    dosio::PokeVideo(VideoSegment(), offset, cell);
    video = dosio::GetVideoMode();
    Window = TextWindow{};
    Window.screen_cols = video.columns;
    Window.screen_rows = dosio::ScreenRows();
    Window.x2 = Window.screen_cols;
    Window.y2 = Window.screen_rows;
    Window.attribute = static_cast<std::uint8_t>(cell >> 8);
}

bool SetWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2)
{
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > Window.screen_cols ||
        y2 > Window.screen_rows)
        return false;
    Window.x1 = x1;
    Window.y1 = y1;
    Window.x2 = x2;
    Window.y2 = y2;
    return true;
}

void ClearWindow()
{
    dosio::ScrollUp(0, Window.attribute, TopLeft(), BottomRight());
    dosio::SetCursorPos(0, TopLeft());
}

void GoToXY(std::uint8_t x, std::uint8_t y)
{
    if (x < 1 || y < 1 || x > Window.x2 - Window.x1 + 1 || y > Window.y2 - Window.y1 + 1)
        return;
    dosio::SetCursorPos(0, static_cast<dosio::CursorPos>(TopLeft() + ((y - 1) << 8) + (x - 1)));
}

void TextColor(std::uint8_t colour)
{
    if (colour > 15)
        colour = static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
    Window.attribute = static_cast<std::uint8_t>((Window.attribute & 0x70) | colour);
}

void TextBackground(std::uint8_t colour)
{
    Window.attribute = static_cast<std::uint8_t>((Window.attribute & 0x8F) | ((colour & 7) << 4));
}

void WriteChar(std::uint8_t ch)
{
    const int left = Window.x1 - 1;
    const int right = Window.x2 - 1;
    const int top = Window.y1 - 1;
    const int bottom = Window.y2 - 1;
    // A cursor that another program left outside the window is pulled in, so
    // nothing is ever written outside it.
    dosio::CursorPos cursor = dosio::GetCursorPos(0);
    int row = std::clamp<int>(dosio::CursorRow(cursor), top, bottom);
    int col = std::clamp<int>(dosio::CursorCol(cursor), left, right);
    switch (ch) {
    case 7:
        dosio::Teletype(7);
        break;
    case 8:
        if (col > left)
            --col;
        break;
    case 10:
        ++row;
        break;
    case 13:
        col = left;
        break;
    default: {
        std::uint16_t cell = static_cast<std::uint16_t>((Window.attribute << 8) | ch);
        dosio::PokeVideo(VideoSegment(),
                         CellOffset(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col)),
                         cell);
        if (++col > right) {
            col = left;
            ++row;
        }
    }
    }
    if (row > bottom) {
        dosio::ScrollUp(1, Window.attribute, TopLeft(), BottomRight());
        row = bottom;
    }
    dosio::SetCursorPos(
        0, dosio::MakeCursor(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col)));
}

} // namespace numora::shell
