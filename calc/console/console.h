// Console module: console output and key input through DOS, and the line
// editor with its input history.
#pragma once

#include "base/short_text.h"
#include "dosio/dosio.h"

#include <cstdint>
#include <string_view>

namespace numora::console {

// --- Console output and key input --------------------------------------------

// Left and right margin columns (0-based) of the console's lines and the
// active page; learned from the cursor by EchoChar.
struct Margins {
    std::uint8_t left = 0;
    std::uint8_t right = 79;
    std::uint8_t page = 0;
};
extern Margins ScreenMargins;

// Console start-up: margins from INT 10h 0Fh, the history emptied.
void InitScreen();
// DOS 07h, twice for an extended key: character, or scan code * 256.
// Inline: it runs for every key typed.
inline std::uint16_t ReadKey()
{
    std::uint8_t ch = dosio::ConsoleInput(); // INT 21h, AH=07h
    if (ch != 0)
        return ch;
    return static_cast<std::uint16_t>(dosio::ConsoleInput() << 8);
}
// Every character through DOS 06h, nothing else.
void WriteText(std::string_view text);
dosio::CursorPos GetCursor();
void SetCursor(dosio::CursorPos pos);
// A character written at `at` left the cursor at `after`, in a smaller
// column: the margins are those two columns; adds 0100h to `row_shift` when
// the screen scrolled instead of moving down.
void LearnWrap(dosio::CursorPos at, dosio::CursorPos after, std::uint16_t& row_shift);
// Writes one printable character and learns the margins from a wrap. `at`
// is where the caller has the cursor; it becomes where the character went
// (the screen may have moved under the caller: a terminal resized while a
// key was awaited). Returns the cursor after the character. Inline: it runs
// for every key typed.
inline dosio::CursorPos EchoChar(char ch, dosio::CursorPos& at, std::uint16_t& row_shift)
{
    dosio::CursorPos after =
        dosio::ConsoleOutputCursor(static_cast<std::uint8_t>(ch), ScreenMargins.page, at);
    // Only printable characters come here, so a smaller column means a wrap.
    if (dosio::CursorCol(after) < dosio::CursorCol(at)) [[unlikely]]
        LearnWrap(at, after, row_shift);
    return after;
}
// Writes text[start_index..] (1-based) from the cursor at `at` and puts the
// cursor back, one row higher per scroll; returns where it put it.
dosio::CursorPos RedrawTail(const ShortText& text, std::uint16_t start_index, bool pad, bool blank,
                            dosio::CursorPos at);
// The same from wherever the cursor is.
void RedrawTail(const ShortText& text, std::uint16_t start_index, bool pad, bool blank);

// --- Line editor ----------------------------------------------------------

// True when Return ended the last line with neither Shift key held.
extern bool PlainReturn;
// Edits `line` in place from the 1-based `start_index`; returns the trimmed
// line, stored in the history when not empty.
void ReadLine(ShortText& line, std::uint16_t start_index);

// --- Input history ---------------------------------------------------------

// The entries, newest first, are those that fit whole in a block of this
// many bytes as length-prefixed entries ended by a zero byte.
constexpr std::uint16_t HistoryBlockSize = 2048;
// Empties the history.
void HistoryClear();
// Entry `n` (1 for the newest), empty past the last.
ShortText HistoryLine(std::uint16_t n);
void HistoryDelete(std::uint16_t n);
// The line to the front: an earlier copy is deleted first, then it is added.
void HistoryStore(const ShortText& line);

} // namespace numora::console
