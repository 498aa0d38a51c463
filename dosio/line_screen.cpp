// The screen model as plain lines (see line_screen.h).
//
// Emitted: text (UTF-8 in a UTF-8 locale, else ASCII), CR LF, and BS before
// text that is written again. Nothing else: no escape sequence, no BEL.
#include "dosio/line_screen.h"

#include "dosio/glyphs.h"
#include "dosio/machine.h"
#include "dosio/vt_screen.h"

#include <algorithm>
#include <string>
#include <time.h>

namespace numora::dosio::lines {

namespace {

int Fd = -1;
glyphs::Charset Charset = glyphs::Charset::Utf8;
std::string Out;

// The row the cursor is on and what of it the terminal shows (code page 437
// bytes, from column 0).
int LiveRow = 0;
std::string Written;
// A full-screen program's picture as last printed.
bool FullScreen = false;
std::string Picture;

void Flush()
{
    WriteFully(Fd, Out.data(), Out.size());
    Out.clear();
}

std::uint8_t Character(const std::uint8_t* page, int row, int col)
{
    std::uint8_t ch = page[(static_cast<std::size_t>(row) * Video.columns + col) * 2];
    return ch == 0 ? ' ' : ch;
}

void AppendCharacter(std::uint8_t ch)
{
    const glyphs::Glyph& glyph = glyphs::GlyphOf(Charset, ch);
    Out.append(glyph.bytes.data(), glyph.length);
}

// Row `row` from column `from` to its last character that is not blank.
void AppendRow(const std::uint8_t* page, int row, int from)
{
    int end =
        RowTextLength(page + static_cast<std::size_t>(row) * Video.columns * 2, Video.columns);
    for (int c = from; c < end; ++c)
        AppendCharacter(Character(page, row, c));
}

std::string PictureText()
{
    std::string text;
    const std::uint8_t* page = ActivePageBytes();
    for (int r = 0; r < Video.rows; ++r) {
        text += RowText(page + static_cast<std::size_t>(r) * Video.columns * 2, Video.columns);
        text += '\n';
    }
    while (text.size() >= 2 && text[text.size() - 2] == '\n')
        text.pop_back();
    return text == "\n" ? std::string() : text;
}

void RenderPicture()
{
    std::string picture = PictureText();
    if (picture == Picture)
        return;
    Picture = picture;
    Out += "\r\n";
    for (char ch : picture) {
        if (ch == '\n')
            Out += "\r\n";
        else
            AppendCharacter(static_cast<std::uint8_t>(ch));
    }
    Flush();
}

// Brings the live row up to the screen model: what changed of its written
// part is written again (after BS back to the first change), then what grew
// up to the cursor at `cursor_col` (-1: the row is being ended).
void RenderLiveRow(const std::uint8_t* page, int cursor_col)
{
    std::size_t first_change = Written.size();
    for (std::size_t c = 0; c < Written.size(); ++c) {
        if (Character(page, LiveRow, static_cast<int>(c)) !=
            static_cast<std::uint8_t>(Written[c])) {
            first_change = c;
            break;
        }
    }
    if (first_change < Written.size()) {
        Out.append(Written.size() - first_change, '\b');
        for (std::size_t c = first_change; c < Written.size(); ++c) {
            std::uint8_t ch = Character(page, LiveRow, static_cast<int>(c));
            AppendCharacter(ch);
            Written[c] = static_cast<char>(ch);
        }
        // The cursor goes back to where the program has it, when that is
        // inside the rewritten part (a Backspace's erase).
        auto back = static_cast<std::size_t>(cursor_col);
        if (cursor_col >= 0 && back >= first_change && back < Written.size()) {
            Out.append(Written.size() - back, '\b');
            Written.resize(back);
        }
    }
    int end =
        RowTextLength(page + static_cast<std::size_t>(LiveRow) * Video.columns * 2, Video.columns);
    int target = std::max(end, cursor_col);
    for (auto c = static_cast<int>(Written.size()); c < target; ++c) {
        std::uint8_t ch = Character(page, LiveRow, c);
        AppendCharacter(ch);
        Written += static_cast<char>(ch);
    }
}

void RowScrolledOff(const std::uint8_t*, int)
{
    if (FullScreen)
        return;
    Render();
    if (LiveRow > 0) {
        --LiveRow;
    } else { // a one-row screen: the live row itself leaves
        Out += "\r\n";
        Written.clear();
    }
}

void VideoTouched()
{
    if (FullScreen)
        return;
    Render();
    if (!Written.empty())
        Out += "\r\n";
    Written.clear();
    Flush();
    FullScreen = true;
    std::uint8_t columns = 80;
    std::uint8_t rows = 25;
    ModeGeometry(Video.mode, columns, rows);
    SetTextGeometry(columns, rows);
}

timespec LastRender{};

void OutputTick()
{
    if (vt::RedrawDue(LastRender))
        Render();
}

// DOS handle 1: text goes through the console device; an escape sequence (a
// colour sequence meant for an ANSI console) is dropped.
enum class HandleOneState : std::uint8_t { Text, Escape, Parameters };
HandleOneState HandleOne = HandleOneState::Text;

void WriteHandleOne(std::span<const std::uint8_t> bytes)
{
    for (std::uint8_t byte : bytes) {
        switch (HandleOne) {
        case HandleOneState::Text:
            if (byte == 0x1B)
                HandleOne = HandleOneState::Escape;
            else
                ConsoleOutput(byte);
            break;
        case HandleOneState::Escape:
            HandleOne = byte == '[' ? HandleOneState::Parameters : HandleOneState::Text;
            break;
        case HandleOneState::Parameters:
            if (byte >= 0x40 && byte <= 0x7E)
                HandleOne = HandleOneState::Text;
            break;
        }
    }
}

} // namespace

void Begin(int fd)
{
    Fd = fd;
    Charset = glyphs::HostCharset();
    if (Charset == glyphs::Charset::LineDrawing)
        Charset = glyphs::Charset::Ascii; // its switch would be an escape sequence
    Out.clear();
    LiveRow = 0;
    Written.clear();
    FullScreen = false;
    Picture.clear();
    HandleOne = HandleOneState::Text;
    SetTextGeometry(255, 25);
    Video.cursor[0] = MakeCursor(0, 0);
}

void Render()
{
    if (Fd < 0)
        return;
    if (FullScreen) {
        RenderPicture();
        return;
    }
    const std::uint8_t* page = ActivePageBytes();
    CursorPos cursor = Video.cursor[Video.page];
    int row = std::min<int>(CursorRow(cursor), Video.rows - 1);
    if (row != LiveRow) {
        RenderLiveRow(page, -1);
        Out += "\r\n";
        // Rows between are ended as they are; a cursor that went up (which
        // a plain line cannot follow) starts its row on a new line.
        for (int r = LiveRow + 1; r < row; ++r) {
            AppendRow(page, r, 0);
            Out += "\r\n";
        }
        LiveRow = row;
        Written.clear();
    }
    RenderLiveRow(page, CursorCol(cursor));
    Flush();
}

void End()
{
    if (Fd < 0)
        return;
    Render();
    // The shell's prompt starts on a line of its own (a picture ends with
    // its line end).
    if (!FullScreen && !Written.empty())
        Out += "\r\n";
    Flush();
    Fd = -1;
}

void SetScreenParts(Backend& backend)
{
    backend.screen.line_mode = true;
    backend.screen.row_scrolled_off = RowScrolledOff;
    backend.screen.video_touched = VideoTouched;
    backend.screen.output_tick = OutputTick;
    backend.screen.present = Render;
    backend.screen.beep = nullptr; // a bell is no plain text
    backend.handles.write_standard_output = WriteHandleOne;
}

} // namespace numora::dosio::lines
