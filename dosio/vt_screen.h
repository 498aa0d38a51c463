// Internal to dosio: the screen model shown on a host that takes VT (ANSI)
// sequences, redrawn by difference, inline (the screen model has the host's
// size and starts at its cursor; rows that scroll off go to the scrollback)
// or full screen (the mode's size on the alternate screen, 16 colours). The
// back end around it brings the keys, the size and the host's modes.
#pragma once

#include <cstdint>
#include <span>
#include <time.h>

namespace numora::dosio {
struct Backend;
}

namespace numora::dosio::vt {

// Where the host screen is written: `fd` (standard output unless set).
void SetOutput(int fd);
// Starts drawing on a host screen of `columns` x `rows` whose cursor stands
// at `cursor_row`, `cursor_col` (0-based): the inline screen model takes the
// host's size and that cursor.
void Begin(int columns, int rows, int cursor_row, int cursor_col);
// Sends what differs between the screen model and the host screen, then puts
// the host's cursor where the BIOS cursor is.
void Render();
// Back end entries (see Backend in machine.h).
void RowScrolledOff(const std::uint8_t* cells, int columns);
void VideoTouched();
void OutputTick();
// Whether a screen that follows long output is due for a redraw: true at
// most every 40 ms, counted from `last` (which it then moves to now).
bool RedrawDue(timespec& last);
void Beep();
// DOS handle 1: a colour sequence (ESC [ params m) goes to the host itself,
// everything else through the console device.
void WriteHandleOne(std::span<const std::uint8_t> bytes);
// Fills the screen part and DOS handle 1 of `backend` with the entries above.
void SetScreenParts(Backend& backend);
// The host screen has a new size. A full screen is cleared and drawn anew.
// Inline, the host may have moved its lines (a resize scrolls or pulls back
// the scrollback; a stopped program's shell wrote below them): the host's
// cursor is asked for with `learn_cursor` (false: not known) and the screen
// model moved to match, so what follows goes where the host's cursor is and
// the rows from there down are drawn anew.
void Resize(int columns, int rows, bool (*learn_cursor)(int& row, int& col));
// Inline: moves the terminal's cursor one column along its row (back at the
// last column) to a place that only another program's output moves it
// from; false when its place is not known or the screen is full.
bool MarkCursor(int& row, int& col);
// Inline: another program wrote lines on the terminal from the start of row
// `first_row` on, scrolling it up by `scrolled` rows: the screen model
// follows the scroll, and from that row down the terminal is erased and
// drawn anew from the model.
void WrittenOver(int first_row, int scrolled);
// Last picture: a full screen leaves the alternate screen and is printed
// into the host's own lines; an inline screen ends on a line of its own.
void End();
// True while the alternate screen is in use.
bool FullScreenShown();
// Async-signal-safe: leaves the alternate screen when it is in use, and puts
// G0 back to ASCII when the line-drawing set was used.
void WriteLeave();
// Async-signal-safe: the colour sequences a program left in force on DOS
// handle 1, sent again as the very last output so that they outlast it.
void WriteExitColours();

} // namespace numora::dosio::vt
