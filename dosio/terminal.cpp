// Terminal back end: the machine shown in a terminal in raw mode, inline (the
// screen model has the terminal's size and starts at its cursor, rows that
// scroll off go to the scrollback) or full screen (the mode's size on the
// alternate screen, 16 colours), redrawn by difference by the VT screen
// (vt_screen.cpp, which lists what it draws with); keys decoded from the
// terminal's byte sequences.
//
// Emitted here besides the VT screen's sequences:
//   CSI 6n            ask for the cursor position (answer CSI row;col R)
//   CSI >1u / CSI <u  push / pop kitty keyboard flags (disambiguate)
//   CSI >4;1m / CSI >4;0m   xterm modifyOtherKeys on / off
//   CSI ?2004h / CSI ?2004l bracketed paste on / off (a paste then comes
//                     between CSI 200~ and CSI 201~, its keys marked pasted)
//   CSI 0m, CSI ?25h  colours reset and cursor shown when the terminal is
//                     given back; CSI ?1049h the alternate screen again after
//                     a stop
// Standard input raises SIGIO (O_ASYNC) so keys reach the BIOS buffer, and a
// Ctrl-C key breaks, while the program computes. SIGTSTP (Ctrl-Z) gives the
// terminal back as it was found before the program stops; SIGCONT takes it
// again (raw mode, keyboard protocols, the alternate screen redrawn, or the
// inline cursor asked for again), as does a resize in inline mode.
// Decoded (keys.cpp): CSI A B C D H F with ;modifier (arrows, Home, End),
//   CSI n~ (1/7 Home, 2 Ins, 3 Del, 4/8 End, 5 PgUp, 6 PgDn, 11..24 F1..F12),
//   CSI P Q R S and SS3 P Q R S (F1..F4), SS3 A B C D H F M j..y, CSI Z
//   (Shift+Tab), ESC [ [ A..E (linux F1..F5), CSI code;mods u (kitty),
//   CSI 27;mods;code ~ (modifyOtherKeys), ESC CR (Alt+Return, taken as
//   Shift+Return), a lone ESC after a short pause, UTF-8 text; a late
//   CSI row;col R, anything else, or a sequence cut off, is dropped.
#include "dosio/glyphs.h"
#include "dosio/keys.h"
#include "dosio/line_screen.h"
#include "dosio/machine.h"
#include "dosio/vt_screen.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace numora::dosio {

namespace {

constexpr int EscapeTimeoutMs = 40;
// A paste whose end does not come (a stray CSI 200~) is over after this long
// without input: the keys that follow are typed ones again.
constexpr int PasteTimeoutMs = 1000;
constexpr char StartSequences[] = "\x1b[>1u\x1b[>4;1m\x1b[?2004h";
constexpr char RestoreSequences[] = "\x1b[0m\x1b[?25h\x1b[<u\x1b[>4;0m\x1b[?2004l";

termios SavedMode{};
termios RawMode{};
int SavedInputFlags = -1; // standard input's file status flags before O_ASYNC
bool Attached = false;
int TermColumns = 80;
int TermRows = 24;

volatile std::sig_atomic_t Resized = 0;
// A stop or a continue that came while the terminal was being written, served
// at the next key wait; set while the program is stopped by its own SIGTSTP.
volatile std::sig_atomic_t StopPending = 0;
volatile std::sig_atomic_t ResumePending = 0;
volatile std::sig_atomic_t Suspended = 0;

std::array<std::uint8_t, 4096> Input;
std::size_t InputPos = 0;
std::size_t InputEnd = 0;
bool InputEnded = false;
KeyDecoder Decoder;
HostKey HeldKey;
bool KeyHeld = false;

// The terminal written to: standard output, or the controlling terminal
// when standard output is a pipe or a file, which then gets the log.
int OutFd = STDOUT_FILENO;
bool Logging = false;
bool LogToPipe = false; // a reader that may copy the log to the terminal (tee)
// Log lines not yet written: they go out when the program next waits for a
// key, the screen up to date, so that a reader that copies them to the
// terminal writes them at a line's start, where they are then erased.
std::string LogPending;
constexpr std::size_t LogHeldAtMost = 4096;
glyphs::Charset LogCharset = glyphs::Charset::Utf8;
// The console is shown as plain lines (line_screen.h).
bool LineModeOn = false;

void WriteAll(const char* data, std::size_t size)
{
    WriteFully(OutFd, data, size);
}

// The screen as the terminal shows it, brought up to date.
void Present()
{
    if (LineModeOn)
        lines::Render();
    else
        vt::Render();
}

bool QueryCursor(int& row, int& col);
long NowMs();

// Writes the log lines held back. A reader of a pipe (tee) may copy them to
// the terminal where the cursor is, on the session's rows: once it has taken
// them from the pipe and the terminal's cursor shows that the copy came
// (it moved down a line for each, or to the last row), those rows are
// erased and drawn anew.
void WriteLogPending()
{
    if (LogPending.empty())
        return;
    int row = 0;
    int col = 0;
    bool marked = LogToPipe && !LineModeOn && vt::MarkCursor(row, col);
    WriteFully(STDOUT_FILENO, LogPending.data(), LogPending.size());
    auto lines = static_cast<int>(std::count(LogPending.begin(), LogPending.end(), '\n'));
    LogPending.clear();
    if (!marked)
        return;
    constexpr int SettleMs = 50;
    long deadline = NowMs() + SettleMs;
    for (int unread = 1; NowMs() < deadline;) {
        if (ioctl(STDOUT_FILENO, FIONREAD, &unread) != 0 || unread == 0)
            break;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    timespec pause{0, 5000000}; // the reader's write to the terminal
    nanosleep(&pause, nullptr);
    int learned_row = 0;
    int learned_col = 0;
    if (!QueryCursor(learned_row, learned_col))
        return;
    int scrolled = std::max(0, row + lines - (TermRows - 1));
    if ((learned_row != row || learned_col != col) && learned_col == 0 &&
        learned_row == std::min(row + lines, TermRows - 1))
        vt::WrittenOver(row, scrolled);
}

void QuerySize()
{
    winsize size{};
    if (ioctl(OutFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        TermColumns = size.ws_col;
        TermRows = size.ws_row;
    }
}

void OnResize(int)
{
    Resized = 1;
    WakeHost();
}

bool QueryCursor(int& row, int& col);
void ServeStop();

void ApplyResize()
{
    Resized = 0;
    QuerySize();
    if (!LineModeOn) // plain lines are wrapped by the terminal itself
        vt::Resize(TermColumns, TermRows, QueryCursor);
}

// Feeds buffered input bytes to the decoder while the BIOS buffer has room;
// true when a key was stored.
bool DecodeBuffered()
{
    bool stored = false;
    auto store = [&](HostKey key) {
        if ((key.code & 0xFF) == 3 && (key.flags & CtrlBit) != 0) {
            // Ctrl-C that came as a key (kitty protocol) is what the terminal
            // would have raised otherwise: SIGINT, to whoever handles it.
            kill(getpid(), SIGINT);
            return;
        }
        if ((key.code & 0xFF) == 0x1A && (key.flags & CtrlBit) != 0) {
            kill(getpid(), SIGTSTP); // Ctrl-Z as a key: the terminal's suspend
            return;
        }
        StoreKey({key.code, key.flags});
        stored = true;
    };
    for (;;) {
        if (KeyBufferRoom() == 0)
            return stored;
        if (KeyHeld) {
            KeyHeld = false;
            store(HeldKey);
            continue;
        }
        if (InputPos == InputEnd)
            return stored;
        std::array<HostKey, 2> keys;
        int n = FeedKeyByte(Decoder, Input[InputPos++], keys);
        if (n > 0)
            store(keys[0]);
        if (n == 2) {
            HeldKey = keys[1];
            KeyHeld = true;
        }
    }
}

// Moves the bytes not yet decoded to the front of the input buffer, so that
// what is read next goes after them.
void CompactInput()
{
    if (InputPos == 0)
        return;
    std::memmove(Input.data(), Input.data() + InputPos, InputEnd - InputPos);
    InputEnd -= InputPos;
    InputPos = 0;
}

// Reads what the terminal has sent, after the bytes not yet decoded; waits up
// to `timeout_ms` (-1: forever). Returns false when the wait ended for
// another reason (signal, timeout) or the buffer is full.
bool ReadInput(int timeout_ms)
{
    CompactInput();
    if (InputEnd == Input.size())
        return false;
    if (WaitHostInput(timeout_ms) != HostWait::Input)
        return false;
    ssize_t n = read(STDIN_FILENO, Input.data() + InputEnd, Input.size() - InputEnd);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    if (n <= 0) {
        InputEnded = true; // the terminal went away
        return false;
    }
    InputEnd += static_cast<std::size_t>(n);
    return true;
}

long NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Waits for keys up to `timeout_ms` (-1: until one comes), drawing the screen
// first. True when a key came, the time ran out or a signal needs service;
// false when the terminal's input has ended.
bool WaitKeys(int timeout_ms)
{
    InputInUse in_use;
    ServeStop();
    if (Resized != 0)
        ApplyResize();
    if (DecodeBuffered() || KeyBufferRoom() == 0)
        return true;
    Present();
    if (!LogPending.empty()) {
        WriteLogPending();
        if (DecodeBuffered()) // keys that came with the cursor's answer
            return true;
    }
    long deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
    for (;;) {
        bool escape_pending = Decoder.state == KeyDecoder::State::Escape ||
                              Decoder.state == KeyDecoder::State::Sequence;
        if (InputEnded)
            return false;
        long left = deadline < 0 ? -1 : std::max(0L, deadline - NowMs());
        int wait_ms = static_cast<int>(left);
        if (escape_pending && (left < 0 || left > EscapeTimeoutMs))
            wait_ms = EscapeTimeoutMs;
        else if (Decoder.paste && (left < 0 || left > PasteTimeoutMs))
            wait_ms = PasteTimeoutMs;
        long waited_from = NowMs();
        if (ReadInput(wait_ms)) {
            if (DecodeBuffered() || PendingBreak != 0 || PendingTerminate != 0)
                return true;
            continue;
        }
        ServeStop();
        if (Resized != 0) {
            ApplyResize();
            // Keys that came with the cursor's answer are typed first.
            if (DecodeBuffered())
                return true;
            Present();
        }
        if (Decoder.paste && !escape_pending && NowMs() - waited_from >= PasteTimeoutMs)
            Decoder.paste = false;
        if (escape_pending && !InputEnded && InputPos == InputEnd) {
            HostKey key;
            if (FlushKeyDecoder(Decoder, key) != 0) {
                StoreKey({key.code, key.flags});
                return true;
            }
        }
        if (PendingBreak != 0 || PendingTerminate != 0)
            return true; // the caller serves the signal
        if (deadline >= 0 && NowMs() >= deadline)
            return true;
    }
}

// SIGIO: keys that arrive while the program computes (no service running)
// are taken at once, so a Ctrl-C that the kitty protocol sends as a key still
// breaks a computation, as SIGINT does otherwise.
void OnInput(int)
{
    if (ServiceDepth != 0 || InSignalHandler != 0 || !Attached)
        return;
    int saved_errno = errno;
    InSignalHandler = 1;
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (InputPos == InputEnd && poll(&fd, 1, 0) > 0) {
        ssize_t n = read(STDIN_FILENO, Input.data(), Input.size());
        if (n > 0) {
            InputPos = 0;
            InputEnd = static_cast<std::size_t>(n);
        }
    }
    DecodeBuffered(); // a Ctrl-C key raises SIGINT, taken when this returns
    InSignalHandler = 0;
    errno = saved_errno;
}

// A paste has begun and its end is not decoded yet, or its last key waits.
bool PastePending()
{
    return Decoder.paste || (KeyHeld && (HeldKey.flags & PastedKeyBit) != 0);
}

bool Pump(bool wait)
{
    if (wait)
        return WaitKeys(-1);
    InputInUse in_use;
    ServeStop();
    if (Resized != 0)
        ApplyResize();
    if (!DecodeBuffered() && KeyBufferRoom() > 0 && InputPos == InputEnd && ReadInput(0))
        DecodeBuffered();
    return true;
}

// Async-signal-safe: the terminal's modes, keyboard protocols and main screen
// as they were found.
void RestoreModes()
{
    vt::WriteLeave();
    if (!LineModeOn)
        WriteAll(RestoreSequences, sizeof RestoreSequences - 1);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &SavedMode);
    if (SavedInputFlags >= 0)
        fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags);
}

// Async-signal-safe: puts the terminal back as it was found, with the
// colours a program left in force.
void RestoreTerminal()
{
    if (!Attached)
        return;
    RestoreModes();
    vt::WriteExitColours();
}

// Async-signal-safe: takes the terminal again after a stop, when this process
// is in its foreground (otherwise at the next SIGCONT). The screen is redrawn,
// or the inline cursor learned again, by the next key wait.
void Resume()
{
    ResumePending = 0;
    if (!Attached || tcgetpgrp(STDIN_FILENO) != getpgrp())
        return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &RawMode);
    if (SavedInputFlags >= 0)
        fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags | O_ASYNC);
    if (!LineModeOn)
        WriteAll(StartSequences, sizeof StartSequences - 1);
    if (vt::FullScreenShown()) {
        constexpr char Enter[] = "\x1b[?1049h";
        WriteAll(Enter, sizeof Enter - 1);
    }
    Resized = 1; // the size may have changed while stopped, too
    WakeHost();
}

void OnStop(int);

void InstallStopHandlers();

// Async-signal-safe: gives the terminal back, stops the process as SIGTSTP
// does by default, and takes the terminal again when it continues.
void Suspend()
{
    StopPending = 0;
    if (Attached)
        RestoreModes();
    Suspended = 1;
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGTSTP, &plain, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t previous;
    sigprocmask(SIG_UNBLOCK, &stop, &previous);
    raise(SIGTSTP); // stopped here until SIGCONT
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    InstallStopHandlers();
    Suspended = 0;
    Resume();
}

// Held while the terminal is being written: a stop or continue then waits for
// the next key wait, so no sequence is cut in two.
bool TerminalBusy()
{
    return ServiceDepth != 0 || InSignalHandler != 0;
}

void OnStop(int)
{
    int saved_errno = errno;
    if (!TerminalBusy() || !Attached) {
        Suspend();
    } else {
        StopPending = 1;
        WakeHost();
    }
    errno = saved_errno;
}

void OnContinue(int)
{
    if (Suspended != 0)
        return; // Suspend takes the terminal again itself
    int saved_errno = errno;
    if (!TerminalBusy()) {
        Resume();
    } else {
        ResumePending = 1;
        WakeHost();
    }
    errno = saved_errno;
}

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGCONT);
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = OnContinue;
    sigaction(SIGCONT, &action, nullptr);
}

// A stop or continue held while the terminal was written, served now.
void ServeStop()
{
    if (StopPending != 0)
        Suspend();
    if (ResumePending != 0)
        Resume();
}

void Detach()
{
    if (!Attached)
        return;
    WriteFully(STDOUT_FILENO, LogPending.data(), LogPending.size());
    LogPending.clear();
    if (LineModeOn)
        lines::End();
    else
        vt::End();
    RestoreTerminal();
    Attached = false;
}

std::array<struct sigaction, 32> FatalPrevious{};
// The faults a program causes itself: the terminal is restored and the fault
// ends the process as it would have. Other signals that end a process go
// through the exit path (signals.cpp).
constexpr std::array<int, 7> FatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
                                             SIGILL,  SIGTRAP, SIGSYS};

void OnFatalSignal(int signal_number)
{
    RestoreTerminal();
    Attached = false;
    sigaction(signal_number, &FatalPrevious[static_cast<std::size_t>(signal_number)], nullptr);
    raise(signal_number);
}

// The cursor query went unanswered once: it is not asked again this run.
bool CursorQueryUnanswered = false;
// No query waits longer for its answer.
constexpr int QueryTimeoutMs = 100;

// Takes the first cursor position report (ESC [ row ; col R) among the input
// bytes from `from` on out of the buffer.
bool TakeCursorReport(std::size_t from, int& row, int& col)
{
    for (std::size_t at = from; at + 1 < InputEnd; ++at) {
        if (Input[at] != 0x1B || Input[at + 1] != '[')
            continue;
        std::array<unsigned, 2> numbers{};
        std::size_t index = 0;
        std::size_t i = at + 2;
        bool digits = false;
        for (; i < InputEnd; ++i) {
            std::uint8_t byte = Input[i];
            if (byte >= '0' && byte <= '9') {
                numbers[index] = std::min(numbers[index] * 10 + (byte - '0'), 9999u);
                digits = true;
            } else if (byte == ';' && index == 0 && digits) {
                index = 1;
                digits = false;
            } else {
                break;
            }
        }
        if (i == InputEnd || Input[i] != 'R' || index != 1 || !digits)
            continue;
        std::memmove(Input.data() + at, Input.data() + i + 1, InputEnd - (i + 1));
        InputEnd -= i + 1 - at;
        row = static_cast<int>(numbers[0]) - 1;
        col = static_cast<int>(numbers[1]) - 1;
        return true;
    }
    return false;
}

// Asks for the terminal's cursor (CSI 6n) and waits up to QueryTimeoutMs for
// the answer; other bytes that arrive meanwhile are typed-ahead keys and stay
// in the input, after those not yet decoded.
bool QueryCursor(int& row, int& col)
{
    if (CursorQueryUnanswered)
        return false;
    WriteAll("\x1b[6n", 4);
    CompactInput();
    std::size_t from = InputEnd; // the answer comes after what is there already
    long deadline = NowMs() + QueryTimeoutMs;
    for (;;) {
        if (TakeCursorReport(from, row, col))
            return true;
        long left = deadline - NowMs();
        if (left <= 0 || InputEnd == Input.size())
            break;
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t n = read(STDIN_FILENO, Input.data() + InputEnd, Input.size() - InputEnd);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        InputEnd += static_cast<std::size_t>(n);
    }
    CursorQueryUnanswered = true;
    return false;
}

// The terminals whose sequences (cursor addressing, colours, the cursor
// query) this back end writes, by the start of their TERM name. Any other,
// dumb or none gets plain lines.
bool KnownTerminal(const char* term)
{
    if (term == nullptr)
        return false;
    constexpr std::string_view Known[] = {
        "xterm",     "screen", "tmux",  "rxvt",       "vt1",     "vt2",     "vt3",     "vt4",
        "linux",     "kitty",  "foot",  "st-",        "st",      "wezterm", "konsole", "gnome",
        "putty",     "iterm",  "ansi",  "cygwin",     "mintty",  "eterm",   "contour", "ghostty",
        "alacritty", "mlterm", "kterm", "terminator", "termite", "vte",     "xfce",    "weston"};
    std::string_view name(term);
    for (std::string_view known : Known)
        if (name.substr(0, known.size()) == known && (known != "st" || name.size() == 2))
            return true;
    return false;
}

// The log on standard output: each line as plain text and a line end.
void WriteLog(std::string_view line)
{
    std::string text;
    for (char ch : line) {
        const glyphs::Glyph& glyph = glyphs::GlyphOf(LogCharset, static_cast<std::uint8_t>(ch));
        text.append(glyph.bytes.data(), glyph.length);
    }
    text += '\n';
    LogPending += text;
    if (LogPending.size() > LogHeldAtMost) { // a long paste: no key wait comes
        WriteFully(STDOUT_FILENO, LogPending.data(), LogPending.size());
        LogPending.clear();
    }
}

// DOS handle 1 while standard output is not the terminal: its bytes go
// there unchanged (the screen setter's colour sequence, for one).
void WriteStandardOutput(std::span<const std::uint8_t> bytes)
{
    WriteFully(STDOUT_FILENO, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void SetScreenParts(Backend& backend)
{
    if (LineModeOn)
        lines::SetScreenParts(backend);
    else
        vt::SetScreenParts(backend);
    if (Logging) {
        backend.handles.write_standard_output = WriteStandardOutput;
        backend.handles.write_log = WriteLog;
    }
}

// Asks for line mode: the option, or NUMORA_LINE_MODE set to anything.
bool LineModeAsked(bool option)
{
    const char* variable = std::getenv("NUMORA_LINE_MODE");
    return option || (variable != nullptr && *variable != '\0');
}

} // namespace

bool AttachTerminal(bool line_mode)
{
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0)
        return false;
    // Standard output a pipe or a file: the session is drawn on the
    // controlling terminal, and standard output gets the log.
    OutFd = STDOUT_FILENO;
    Logging = isatty(STDOUT_FILENO) != 1;
    LogPending.clear();
    if (Logging) {
        struct stat output {};
        LogToPipe = fstat(STDOUT_FILENO, &output) == 0 &&
                    (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
        OutFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (OutFd < 0) {
            OutFd = STDOUT_FILENO;
            return false;
        }
        glyphs::Charset charset = glyphs::HostCharset();
        LogCharset = charset == glyphs::Charset::LineDrawing ? glyphs::Charset::Ascii : charset;
    }
    vt::SetOutput(OutFd);
    SavedMode = mode;
    // Raw, except that Ctrl-C still raises SIGINT (the PC's Ctrl-Break).
    mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    // Output processing stays as it was while standard output is a pipe:
    // another program writing that pipe to the terminal (tee) ends its
    // lines as it expects; the screen's own writes need none.
    if (!Logging)
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_cflag |= CS8;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    mode.c_lflag |= ISIG;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // Ctrl-Z (VSUSP) still raises SIGTSTP: the program stops as any does.
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &mode) != 0)
        return false;
    RawMode = mode;
    LineModeOn = LineModeAsked(line_mode) || !KnownTerminal(std::getenv("TERM"));

    Backend backend;
    backend.input.pump_input = Pump;
    backend.input.wait_input = WaitKeys;
    backend.input.paste_pending = PastePending;
    SetScreenParts(backend);
    backend.exit.begin_exit = BlockHostSignals;
    backend.exit.detach = Detach;
    backend.end_process = EndHostProcess;
    InitMachine(backend);

    Attached = true;
    InputPos = InputEnd = 0;
    InputEnded = false;
    CursorQueryUnanswered = false;
    Decoder = KeyDecoder{};
    Decoder.terminal = true;
    KeyHeld = false;

    for (int signal_number : FatalSignals) {
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, &FatalPrevious[static_cast<std::size_t>(signal_number)]);
    }
    StopPending = 0;
    ResumePending = 0;
    Suspended = 0;
    InstallStopHandlers();
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);
    struct sigaction input {};
    input.sa_handler = OnInput;
    input.sa_flags = SA_RESTART; // other code's reads and waits carry on
    sigemptyset(&input.sa_mask);
    for (int blocked : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&input.sa_mask, blocked);
    sigaction(SIGIO, &input, nullptr);
    InstallHostSignals();

    QuerySize();
    int row = TermRows - 1;
    int col = 0;
    if (!LineModeOn && !QueryCursor(row, col)) {
        // A terminal that does not answer the cursor query gets plain lines.
        LineModeOn = true;
        WriteAll("\r", 1);
        SetScreenParts(ActiveBackend);
    }
    if (LineModeOn) {
        lines::Begin(OutFd);
    } else {
        vt::Begin(TermColumns, TermRows, row, col);
        WriteAll(StartSequences, sizeof StartSequences - 1);
    }
    SavedInputFlags = fcntl(STDIN_FILENO, F_GETFL);
    if (SavedInputFlags >= 0 && fcntl(STDIN_FILENO, F_SETOWN, getpid()) == 0)
        fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags | O_ASYNC);
    else
        SavedInputFlags = -1;
    return true;
}

} // namespace numora::dosio
