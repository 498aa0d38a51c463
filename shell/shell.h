// numshell: runs a command inside a framed 40 x 8 text window in the middle of
// an 80 x 25 screen, catching the child's console output through INT 29h.
// Also the text-window screen facility the shell draws and writes with.
#pragma once

#include "dosio/dosio.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace numora::shell {

// ---------------------------------------------------------------------------
// Text-window screen facility
// ---------------------------------------------------------------------------

// The current window (1-based inclusive screen bounds), its attribute and the
// screen it lies on.
struct TextWindow {
    std::uint8_t x1 = 1;
    std::uint8_t y1 = 1;
    std::uint8_t x2 = 80;
    std::uint8_t y2 = 25;
    std::uint8_t attribute = 0x07;
    std::uint8_t screen_cols = 80;
    std::uint8_t screen_rows = 25;
};
extern TextWindow Window;

// Start-up: reads the video mode (a graphics mode, above 3 and not 7, is
// replaced by mode 3), the screen size and the attribute under the cursor;
// the window becomes the full screen.
void InitScreenFacility();
// Window (x1, y1)..(x2, y2), 1-based inclusive; bounds outside the screen (or
// reversed) are refused and the window stays as it was. Returns whether set.
bool SetWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
// Fills the window with spaces in the current attribute (INT 10h AH=06h,
// AL=0) and puts the cursor at its top left.
void ClearWindow();
// Cursor to window-relative (x, y), 1-based (INT 10h AH=02h, page 0); a
// position outside the window is ignored.
void GoToXY(std::uint8_t x, std::uint8_t y);
// Background of the current attribute (colour and 7).
void TextBackground(std::uint8_t colour);
// Writes one character at the BIOS cursor in the current attribute and
// advances, wrapping and scrolling inside the window; CR, LF, BS and BEL act.
void WriteChar(std::uint8_t ch);

// ---------------------------------------------------------------------------
// The shell
// ---------------------------------------------------------------------------

// The INT 29h vector found at start (nullptr before the hook is installed).
extern dosio::InterruptHandler SavedInt29;

// Resets the shell's state and starts the screen facility.
void InitShell();

// INT 29h handler: writes AL into the current window with interrupts (the
// host's break signal) held off for the duration of the write.
void ShellOutputHook(dosio::Regs& regs);

// The first word of a command tail (characters up to 20h separate words).
std::string_view FirstWord(std::string_view tail);
// The value of the "COMSPEC=" entry of `environment` ("" when there is none).
std::string_view LookupComspec(std::span<const std::string> environment);

// The whole run: hook INT 29h, draw the frame, run COMSPEC with "/C " and
// the first word of the command tail (bare when there is none) inside the
// window, unhook, cursor to row 21, Terminate(0), or Terminate(127) when
// the interpreter (or the built-in stand-in's command) could not be started.
// Never returns.
[[noreturn]] void RunShell();

} // namespace numora::shell
