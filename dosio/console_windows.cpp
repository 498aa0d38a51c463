// Console back end on Windows (standard input and output a console): keys
// from the console's key events, which carry the virtual-key code and the
// Shift, Ctrl and Alt state themselves; output as VT sequences
// (ENABLE_VIRTUAL_TERMINAL_PROCESSING) drawn by the VT screen, inline or full
// screen as on a POSIX terminal; window-size events resize the screen
// model. Ctrl-C and Ctrl-Break stay console control events (processed
// input), which the host signals turn into INT 1Bh. The console's modes and
// code pages are put back on every way out, a crash included.
#include "dosio/host_windows.h"
#include "dosio/keys.h"
#include "dosio/machine.h"
#include "dosio/vt_screen.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <windows.h>

namespace numora::dosio {

namespace {

HANDLE Input = INVALID_HANDLE_VALUE;
HANDLE Output = INVALID_HANDLE_VALUE;
DWORD SavedInputMode = 0;
DWORD SavedOutputMode = 0;
UINT SavedInputCodePage = 0;
UINT SavedOutputCodePage = 0;
std::atomic<bool> Attached{false};
bool Resized = false;
bool InputEnded = false;
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;

// Safe from the control handler's thread and a crash: the console as found.
void RestoreConsole()
{
    if (!Attached.exchange(false))
        return;
    vt::WriteLeave();
    constexpr char Plain[] = "\x1b[0m\x1b[?25h";
    WriteFully(STDOUT_FILENO, Plain, sizeof Plain - 1);
    // Sent while the console still reads VT sequences; its colours then stay.
    vt::WriteExitColours();
    SetConsoleMode(Input, SavedInputMode);
    SetConsoleMode(Output, SavedOutputMode);
    SetConsoleCP(SavedInputCodePage);
    SetConsoleOutputCP(SavedOutputCodePage);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception)
{
    RestoreConsole();
    return PreviousFilter != nullptr ? PreviousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// The visible window of the console: its size and the cursor inside it.
bool WindowGeometry(int& columns, int& rows, int& cursor_row, int& cursor_col)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(Output, &info))
        return false;
    columns = std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, 255);
    rows = std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, 255);
    cursor_row = info.dwCursorPosition.Y - info.srWindow.Top;
    cursor_col = info.dwCursorPosition.X - info.srWindow.Left;
    return true;
}

// The console keeps its own cursor: after a resize it is where output goes.
bool LearnCursor(int& row, int& col)
{
    int columns = 0;
    int rows = 0;
    return WindowGeometry(columns, rows, row, col);
}

void ApplyResize()
{
    Resized = false;
    int columns = 0;
    int rows = 0;
    int cursor_row = 0;
    int cursor_col = 0;
    if (WindowGeometry(columns, rows, cursor_row, cursor_col))
        vt::Resize(columns, rows, LearnCursor);
}

// Takes the console's pending input events while the BIOS buffer has room;
// true when a key was stored.
bool TakeEvents()
{
    bool stored = false;
    while (KeyBufferRoom() > 0) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(Input, &waiting)) {
            InputEnded = true;
            return stored;
        }
        if (waiting == 0)
            return stored;
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(Input, &record, 1, &got) || got == 0) {
            InputEnded = true;
            return stored;
        }
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            Resized = true;
            continue;
        }
        if (record.EventType != KEY_EVENT)
            continue;
        const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
        ConsoleKeyEvent console_key{event.bKeyDown != 0, event.wVirtualKeyCode,
                                    static_cast<char16_t>(event.uChar.UnicodeChar),
                                    event.dwControlKeyState};
        HostKey key;
        if (!TranslateConsoleKey(console_key, key))
            continue;
        for (WORD n = std::max<WORD>(event.wRepeatCount, 1); n > 0 && KeyBufferRoom() > 0; --n)
            StoreKey({key.code, key.flags});
        stored = true;
    }
    return stored;
}

// Waits for keys up to `timeout_ms` (-1: until one comes), drawing the screen
// first. True when a key came, the time ran out or a control event needs
// service; false when the console's input has ended.
bool WaitKeys(int timeout_ms)
{
    InputInUse in_use;
    if (Resized)
        ApplyResize();
    if (TakeEvents() || KeyBufferRoom() == 0)
        return true;
    vt::Render();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (InputEnded)
            return false;
        int left = -1;
        if (timeout_ms >= 0) {
            auto now = std::chrono::steady_clock::now();
            left = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
        }
        HostWait waited = WaitHostInput(left);
        if (waited == HostWait::Input && TakeEvents())
            return true;
        if (Resized) {
            ApplyResize();
            vt::Render();
        }
        if (PendingBreak != 0 || PendingTerminate != 0)
            return true; // the caller serves the event
        if (waited == HostWait::Timeout)
            return true;
    }
}

bool Pump(bool wait)
{
    if (wait)
        return WaitKeys(-1);
    InputInUse in_use;
    if (Resized)
        ApplyResize();
    TakeEvents();
    return true;
}

void Detach()
{
    if (!Attached)
        return;
    vt::End();
    RestoreConsole();
    SetUnhandledExceptionFilter(PreviousFilter);
}

} // namespace

bool AttachTerminal(bool)
{
    Input = GetStdHandle(STD_INPUT_HANDLE);
    Output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(Input, &SavedInputMode) || !GetConsoleMode(Output, &SavedOutputMode))
        return false;
    DWORD output_mode = SavedOutputMode | ENABLE_PROCESSED_OUTPUT |
                        ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
    if (!SetConsoleMode(Output, output_mode) &&
        !SetConsoleMode(Output, output_mode & ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN)))
        return false; // a console without VT sequences: the streams serve it
    DWORD input_mode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS |
                       (SavedInputMode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE));
    if (!SetConsoleMode(Input, input_mode)) {
        SetConsoleMode(Output, SavedOutputMode);
        return false;
    }
    SavedInputCodePage = GetConsoleCP();
    SavedOutputCodePage = GetConsoleOutputCP();
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);

    Backend backend;
    backend.input.pump_input = Pump;
    backend.input.wait_input = WaitKeys;
    vt::SetScreenParts(backend);
    backend.exit.begin_exit = BlockHostSignals;
    backend.exit.detach = Detach;
    backend.end_process = EndHostProcess;
    InitMachine(backend);
    Attached = true;
    Resized = false;
    InputEnded = false;
    PreviousFilter = SetUnhandledExceptionFilter(OnCrash);
    InstallHostSignals();

    int columns = 80;
    int rows = 25;
    int cursor_row = 0;
    int cursor_col = 0;
    WindowGeometry(columns, rows, cursor_row, cursor_col);
    vt::Begin(columns, rows, cursor_row, cursor_col);
    return true;
}

} // namespace numora::dosio
