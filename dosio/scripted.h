// The scripted back end: the machine in-process for tests. Keys are queued by
// the test; the screen, the cursor, the vectors and drive C: are there to
// inspect. Terminate throws ScriptedExit instead of ending the process.
#pragma once

#include "dosio/dosio.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace numora::dosio::scripted {

// Thrown by Terminate (after the exit chain and the final exit step ran) and
// by a key read on an empty queue (end of input, as in the stream back end).
struct ScriptedExit {
    std::uint8_t code;
};

struct Setup {
    std::string_view name = "test"; // program name: DOS path C:\<NAME>.EXE
    std::uint8_t mode = 3;          // initial video mode
    std::vector<std::string> environment;
    std::string command_tail;
    std::string drive_c;    // host folder for drive C: (empty: a fresh temporary one)
    bool portfolio = false; // ROM signature "(C) DIP" at F000:FFE6h
    bool hide_x87 = false;  // HostHasX87() answers false
    // The host's size for GetViewSize (0: no size of its own, the whole
    // screen is seen).
    std::uint8_t view_columns = 0;
    std::uint8_t view_rows = 0;
};

// Resets the whole machine, attaches the scripted back end and runs the
// run-time start-up as StartProgram does.
void Start(const Setup& setup = {});

// Queues a BIOS key code (scan * 256 + character) with the keyboard flag
// byte's Shift bits to hold while it is processed.
void QueueKey(std::uint16_t code, std::uint8_t shift_bits = 0);
// Queues each character of `text` as a key.
void QueueText(std::string_view text);
// Queues each character of `text` as a pasted key ("\n" is Return), as the
// terminal decodes a bracketed paste.
void QueuePaste(std::string_view text);
// Queued keys are typed one at a time, when a key read finds the BIOS buffer
// empty (so KeyAvailable does not see them, as with keys typed slowly).
// TypeKey puts a key into the BIOS buffer at once, as the keyboard interrupt
// does: beyond 15 keys it is dropped with a beep and false is returned.
bool TypeKey(std::uint16_t code, std::uint8_t shift_bits = 0);
// Calls `hook` from the next key read, once, before the key is returned
// (lets a test raise Ctrl-Break or look at the screen mid-run).
void OnNextKeyRead(void (*hook)());

// Row `row` of the active page as code page 437 bytes, trailing blanks kept.
std::string ScreenRow(std::uint8_t row);
// Columns first_col.. (at most `width` of them) of row `row`, trailing
// spaces removed: a row as a test compares it.
std::string TrimmedRow(std::uint8_t row, std::uint8_t first_col = 0, std::uint8_t width = 255);
// The cell word (attribute * 256 + character) at row, col of the active page.
std::uint16_t Cell(std::uint8_t row, std::uint8_t col);
// The rows that scrolled off the top of the active page, oldest first.
const std::vector<std::string>& ScrolledRows();
// The active page from the top down to its last non-blank row, each row
// with trailing blanks removed and ended by "\n".
std::string ScreenText();
// Number of beeps so far.
int BeepCount();
// Bytes written to DOS handle 1.
const std::string& StandardOutput();
// The host folder standing for drive C:.
const std::string& DriveC();

} // namespace numora::dosio::scripted
