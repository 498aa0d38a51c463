// Internal to dosio: the screen model shown on a terminal as plain lines (a
// dumb or silent terminal, a screen reader, a logging terminal): nothing but
// text and line ends is written. The row the cursor is on is written as it
// grows; a row the cursor leaves downwards is ended with CR LF. Text a
// program changes after it was written (the erase of a Backspace) is
// written again after as many BS as it takes. A full-screen program's
// screen is printed whole, as lines, each time it changed when the program
// waits for a key, and once more at the end.
#pragma once

namespace numora::dosio {
struct Backend;
}

namespace numora::dosio::lines {

// Starts writing lines to `fd`, the screen model 255 columns wide so that
// the terminal, not the model, wraps a long line.
void Begin(int fd);
// Fills the screen part and DOS handle 1 of `backend` (its line_mode set).
void SetScreenParts(Backend& backend);
// Brings the terminal up to date now.
void Render();
// Last output: the line in progress ended, a full screen printed.
void End();

} // namespace numora::dosio::lines
