// Internal to dosio: the screen model shown on a host that takes VT (ANSI)
// sequences, redrawn by difference, inline (the screen model has the host's
// size and starts at its cursor; rows that scroll off go to the scrollback)
// or full screen (the mode's size on the alternate screen, 16 colours). The
// back end around it brings the keys, the size and the host's modes.
#pragma once

#include <cstdint>
#include <span>

namespace numora::dosio::vt {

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
void Beep();
// DOS handle 1: a colour sequence (ESC [ params m) goes to the host itself,
// everything else through the console device.
void WriteHandleOne(std::span<const std::uint8_t> bytes);
// The host screen has a new size.
void Resize(int columns, int rows);
// Last picture: a full screen leaves the alternate screen and is printed
// into the host's own lines; an inline screen ends on a line of its own.
void End();
// Safe from any thread and signal: leaves the alternate screen, resets the
// colours, shows the cursor, then sends the colours a program left in force.
void WriteRestore();

} // namespace numora::dosio::vt
