// Terminal back end: the machine shown in a terminal in raw mode, inline (the
// screen model has the terminal's size and starts at its cursor, rows that
// scroll off go to the scrollback) or full screen (the mode's size on the
// alternate screen, 16 colours), redrawn by difference; keys decoded from the
// terminal's byte sequences.
//
// A full screen taller than the terminal (25 rows on a terminal of 24) shows
// rows 0 .. T-2 of the mode on the terminal's lines 0 .. T-2 and the mode's
// last row (a key bar or status line) on the terminal's last line; the rows
// between are not shown, and a cursor on one of them waits on line T-2.
//
// Emitted:
//   CSI 6n            ask for the cursor position (answer CSI row;col R)
//   CSI row;col H     place the cursor          CSI n C   cursor right n
//   CSI 0;3x;4y m     colours of an attribute (9x bright, 5 blink); CSI 0m
//   CSI ?25l/h        hide / show the cursor    BEL       beep
//   LF on the last row  scrolls a row into the scrollback (inline); CR, CR LF
//                     when the last full-screen picture is printed at the exit
//   CSI ?1049h/l      enter / leave the alternate screen; CSI 2J clear it
//   CSI >1u / CSI <u  push / pop kitty keyboard flags (disambiguate)
//   CSI >4;1m / CSI >4;0m   xterm modifyOtherKeys on / off
//   ESC [ params m    a program's colour sequence on DOS handle 1, passed on
//                     as it came; the last ones in force are sent again as
//                     the very last output, so they outlast the program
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
#include "dosio/keys.h"
#include "dosio/machine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace numora::dosio {

namespace {

constexpr int EscapeTimeoutMs = 40;
constexpr char StartSequences[] = "\x1b[>1u\x1b[>4;1m";
constexpr char RestoreSequences[] = "\x1b[0m\x1b[?25h\x1b[<u\x1b[>4;0m";

termios SavedMode{};
termios RawMode{};
int SavedInputFlags = -1; // standard input's file status flags before O_ASYNC
bool Attached = false;
bool FullScreen = false;
int TermColumns = 80;
int TermRows = 24;

// What the terminal shows, cell for cell (attribute * 256 + character);
// 0xFFFF marks a cell the terminal must be told again.
std::vector<std::uint16_t> Shown;
int ShownColumns = 0;
int ShownRows = 0;
// The terminal's cursor and colours as last sent; -1 / 0xFFFF: unknown.
int CursorRowOut = -1;
int CursorColOut = -1;
std::uint16_t AttributeOut = 0xFFFF;
int CursorVisibleOut = -1;
// Where the main screen's cursor was left when the alternate screen began.
int InlineCursorCol = 0;

std::string Out;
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

void WriteAll(const char* data, std::size_t size)
{
    WriteFully(STDOUT_FILENO, data, size);
}

void FlushOut()
{
    WriteAll(Out.data(), Out.size());
    Out.clear();
}

void AppendNumber(unsigned n)
{
    char digits[12];
    int len = std::snprintf(digits, sizeof digits, "%u", n);
    Out.append(digits, static_cast<std::size_t>(len));
}

void MoveTo(int row, int col)
{
    if (row == CursorRowOut && col == CursorColOut)
        return;
    if (row == CursorRowOut && col > CursorColOut && CursorColOut >= 0) {
        Out += "\x1b[";
        if (col - CursorColOut > 1)
            AppendNumber(static_cast<unsigned>(col - CursorColOut));
        Out += 'C';
    } else {
        Out += "\x1b[";
        AppendNumber(static_cast<unsigned>(row + 1));
        Out += ';';
        AppendNumber(static_cast<unsigned>(col + 1));
        Out += 'H';
    }
    CursorRowOut = row;
    CursorColOut = col;
}

// PC colour numbers to ANSI ones.
constexpr std::array<int, 8> AnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void SetAttribute(std::uint8_t attribute)
{
    if (attribute == AttributeOut)
        return;
    AttributeOut = attribute;
    if (!FullScreen && attribute == 0x07) { // the calculator's text: the terminal's own colours
        Out += "\x1b[0m";
        return;
    }
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    Out += "\x1b[0;";
    AppendNumber(static_cast<unsigned>((fg >= 8 ? 90 : 30) + AnsiColour[fg & 7]));
    Out += ';';
    AppendNumber(static_cast<unsigned>(40 + AnsiColour[bg]));
    if ((attribute & 0x80) != 0)
        Out += ";5";
    Out += 'm';
}

std::uint16_t ModelCell(const std::uint8_t* page, int row, int col)
{
    const std::uint8_t* cell = page + (static_cast<std::size_t>(row) * Video.columns + col) * 2;
    return static_cast<std::uint16_t>(cell[0] | (cell[1] << 8));
}

// Makes `Shown` the model's size; with `forget`, every cell must be sent.
void ReshapeShown(bool forget)
{
    std::vector<std::uint16_t> old = std::move(Shown);
    int old_columns = ShownColumns;
    int old_rows = ShownRows;
    ShownColumns = Video.columns;
    ShownRows = Video.rows;
    Shown.assign(static_cast<std::size_t>(ShownColumns) * ShownRows, forget ? 0xFFFF : 0x0720);
    if (forget)
        return;
    for (int r = 0; r < std::min(old_rows, ShownRows); ++r)
        for (int c = 0; c < std::min(old_columns, ShownColumns); ++c)
            Shown[static_cast<std::size_t>(r) * ShownColumns + c] =
                old[static_cast<std::size_t>(r) * old_columns + c];
}

// The terminal row that shows row `row` of the screen model, -1 for none. A
// full screen taller than the terminal shows its rows from the top down to
// the terminal's last but one line, and its own last row (a key bar, a status
// line) on the terminal's last line; the rows between are not shown.
int TermRowOf(int row)
{
    if (FullScreen && Video.rows > TermRows && row == Video.rows - 1)
        return TermRows - 1;
    int shown_rows = FullScreen && Video.rows > TermRows ? TermRows - 1 : TermRows;
    return row < shown_rows ? row : -1;
}

// A short run of unchanged cells before column `col` of model row `row`
// (terminal row `term_row`) in the current colours costs less written again
// than skipped with a cursor move.
void FillGap(const std::uint8_t* page, int row, int term_row, int col)
{
    int gap = col - CursorColOut;
    if (term_row != CursorRowOut || CursorColOut < 0 || gap <= 0 || gap > 3)
        return;
    for (int c = CursorColOut; c < col; ++c) {
        std::uint16_t cell = ModelCell(page, row, c);
        if ((cell >> 8) != AttributeOut || Cp437Utf8[cell & 0xFF].length != 1)
            return;
    }
    for (int c = CursorColOut; c < col; ++c)
        Out += Cp437Utf8[ModelCell(page, row, c) & 0xFF].bytes[0];
    CursorColOut = col;
}

// Sends what differs between the screen model and the terminal, then puts
// the terminal's cursor where the BIOS cursor is.
void Render()
{
    if (!Attached)
        return;
    if (ShownColumns != Video.columns || ShownRows != Video.rows) {
        if (FullScreen) { // a new mode's size: start from a clear screen
            Out += "\x1b[0m\x1b[2J";
            AttributeOut = 0xFFFF;
        }
        ReshapeShown(FullScreen);
    }
    const std::uint8_t* page = ActivePageBytes();
    int columns = std::min<int>(Video.columns, TermColumns);
    for (int r = 0; r < Video.rows; ++r) {
        int term_row = TermRowOf(r);
        if (term_row < 0)
            continue;
        for (int c = 0; c < columns; ++c) {
            std::uint16_t cell = ModelCell(page, r, c);
            std::uint16_t& shown = Shown[static_cast<std::size_t>(r) * ShownColumns + c];
            if (cell == shown)
                continue;
            FillGap(page, r, term_row, c);
            MoveTo(term_row, c);
            SetAttribute(static_cast<std::uint8_t>(cell >> 8));
            const Utf8Glyph& glyph = Cp437Utf8[cell & 0xFF];
            Out.append(glyph.bytes.data(), glyph.length);
            shown = cell;
            // Past the last column the terminal holds a pending wrap.
            CursorColOut = c + 1 < TermColumns ? c + 1 : -1;
        }
    }
    CursorPos cursor = Video.cursor[Video.page];
    int visible = (Video.cursor_shape & 0x2000) == 0 ? 1 : 0;
    if (visible != CursorVisibleOut) {
        Out += visible != 0 ? "\x1b[?25h" : "\x1b[?25l";
        CursorVisibleOut = visible;
    }
    int cursor_row = TermRowOf(CursorRow(cursor));
    if (cursor_row < 0) // on a row not shown: as near it as is shown
        cursor_row = std::max(0, TermRows - 2);
    MoveTo(cursor_row, std::min<int>(CursorCol(cursor), TermColumns - 1));
    FlushOut();
}

void QuerySize()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        TermColumns = size.ws_col;
        TermRows = size.ws_row;
    }
}

// The inline screen model: the terminal's size, as far as video memory holds.
void InlineGeometry()
{
    int rows = std::clamp(TermRows, 1, 255);
    int columns = std::clamp(TermColumns, 1, 255);
    columns = std::min<int>(columns, static_cast<int>(ColourBytes / 2) / rows);
    SetTextGeometry(static_cast<std::uint8_t>(columns), static_cast<std::uint8_t>(rows));
}

void OnResize(int)
{
    Resized = 1;
    WakeHost();
}

// Moves the inline screen model's rows (and what the terminal is known to
// show, and the cursors) down by `shift` rows, up when it is negative; rows
// that come in are blank.
void ShiftInlineRows(int shift)
{
    auto shift_cells = [shift](std::uint16_t* cells, int columns, int rows, std::uint16_t blank) {
        std::size_t width = static_cast<std::size_t>(columns);
        int moved = rows - std::abs(shift);
        if (moved <= 0) {
            std::fill(cells, cells + width * rows, blank);
            return;
        }
        if (shift > 0) {
            std::memmove(cells + width * shift, cells, width * moved * sizeof *cells);
            std::fill(cells, cells + width * shift, blank);
        } else {
            std::memmove(cells, cells + width * -shift, width * moved * sizeof *cells);
            std::fill(cells + width * moved, cells + width * rows, blank);
        }
    };
    std::vector<std::uint16_t> page(static_cast<std::size_t>(Video.columns) * Video.rows);
    std::uint8_t* bytes = ActivePageBytes();
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    shift_cells(page.data(), Video.columns, Video.rows, 0x0720);
    for (std::size_t i = 0; i < page.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(page[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(page[i] >> 8);
    }
    shift_cells(Shown.data(), ShownColumns, ShownRows, 0x0720);
    for (CursorPos& cursor : Video.cursor) {
        int row = std::clamp(CursorRow(cursor) + shift, 0, Video.rows - 1);
        cursor = MakeCursor(static_cast<std::uint8_t>(row), CursorCol(cursor));
    }
}

bool QueryCursor(int& row, int& col);
void ServeStop();

// Inline: the terminal may have moved its lines (a resize scrolls or pulls
// back the scrollback, a stopped program's shell wrote below them), so its
// cursor is asked for and the screen model moved to match: what follows goes
// where the terminal's cursor is, and the rows from there down are drawn anew.
void InlineResize()
{
    FlushOut();
    int known_row = CursorRowOut >= 0 ? CursorRowOut : CursorRow(Video.cursor[Video.page]);
    int row = 0;
    int col = 0;
    bool learned = QueryCursor(row, col);
    int shift = learned ? row - known_row : 0;
    if (shift < 0)
        ShiftInlineRows(shift);
    InlineGeometry();
    ReshapeShown(false);
    if (shift > 0)
        ShiftInlineRows(shift);
    if (!learned)
        return;
    CursorRowOut = std::min(row, ShownRows - 1);
    CursorColOut = col;
    int first = std::min<int>(CursorRowOut, CursorRow(Video.cursor[Video.page]));
    std::fill(Shown.begin() + static_cast<std::ptrdiff_t>(first) * ShownColumns, Shown.end(),
              0xFFFF);
}

void ApplyResize()
{
    Resized = 0;
    QuerySize();
    if (FullScreen) {
        Out += "\x1b[0m\x1b[2J";
        AttributeOut = 0xFFFF;
        CursorRowOut = CursorColOut = -1;
        ReshapeShown(true);
    } else {
        InlineResize();
    }
}

// A row leaves the top: the terminal scrolls too, so it enters the
// scrollback as shown.
void RowScrolledOff(const std::uint8_t*, int)
{
    if (FullScreen)
        return;
    Render();
    SetAttribute(0x07);
    MoveTo(std::min(ShownRows, TermRows) - 1, 0);
    Out += '\n';
    std::move(Shown.begin() + ShownColumns, Shown.end(), Shown.begin());
    std::fill(Shown.end() - ShownColumns, Shown.end(), 0x0720);
}

void EnterFullScreen()
{
    if (FullScreen)
        return;
    // What was written since the last redraw stays off the main screen: a
    // program that writes and then takes the screen over (the ANSI colour
    // text of the screen setter) does not leave it behind there.
    InlineCursorCol = CursorColOut;
    FullScreen = true;
    Out += "\x1b[0m\x1b[?1049h\x1b[2J";
    AttributeOut = 0xFFFF;
    CursorRowOut = CursorColOut = -1;
    std::uint8_t columns = 80;
    std::uint8_t rows = 25;
    ModeGeometry(Video.mode, columns, rows);
    SetTextGeometry(columns, rows);
    ReshapeShown(true);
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

// Reads what the terminal has sent; waits up to `timeout_ms` (-1: forever).
// Returns false when the wait ended for another reason (signal, timeout).
bool ReadInput(int timeout_ms)
{
    if (WaitHostInput(timeout_ms) != HostWait::Input)
        return false;
    ssize_t n = read(STDIN_FILENO, Input.data(), Input.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    if (n <= 0) {
        InputEnded = true; // the terminal went away
        return false;
    }
    InputPos = 0;
    InputEnd = static_cast<std::size_t>(n);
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
// Keeps the input signal's hands off the input while the main thread is at
// it (also when a caller pumps outside any service).
struct InputInUse {
    InputInUse() { ServiceDepth = ServiceDepth + 1; }
    ~InputInUse() { ServiceDepth = ServiceDepth - 1; }
    InputInUse(const InputInUse&) = delete;
    InputInUse& operator=(const InputInUse&) = delete;
};

bool WaitKeys(int timeout_ms)
{
    InputInUse in_use;
    ServeStop();
    if (Resized != 0)
        ApplyResize();
    if (DecodeBuffered() || KeyBufferRoom() == 0)
        return true;
    Render();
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
        if (ReadInput(wait_ms)) {
            if (DecodeBuffered() || PendingBreak != 0 || PendingTerminate != 0)
                return true;
            continue;
        }
        ServeStop();
        if (Resized != 0) {
            ApplyResize();
            Render();
        }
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

// During long output or drawing, the terminal is brought up to date every
// RedrawEveryMs; otherwise it is redrawn when the program waits for a key.
constexpr long RedrawEveryMs = 40;
timespec LastRender{};
int PokeCountdown = 1024;

void OutputTick()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed_ms =
        (now.tv_sec - LastRender.tv_sec) * 1000 + (now.tv_nsec - LastRender.tv_nsec) / 1000000;
    if (elapsed_ms < RedrawEveryMs)
        return;
    LastRender = now;
    Render();
}

void Touched()
{
    EnterFullScreen();
    if (--PokeCountdown == 0) {
        PokeCountdown = 1024;
        OutputTick();
    }
}

void TerminalBeep()
{
    Out += '\a';
}

// DOS handle 1 on the terminal is an ANSI console: a colour sequence
// (ESC [ params m) goes to the terminal itself, everything else through the
// console device. The colours set last stay in force after the exit.
enum class HandleOneState : std::uint8_t { Text, Escape, Parameters };
HandleOneState HandleOne = HandleOneState::Text;
std::string HandleOneHeld; // a sequence begun but not yet ended
// The colour sequences in force, re-sent after the terminal is restored.
std::array<char, 128> ExitColours{};
std::size_t ExitColoursSize = 0;

void KeepExitColours(const std::string& sequence)
{
    // Parameters that start with a reset (none, or 0) replace what came before.
    bool resets =
        sequence.size() == 3 || (sequence[2] == '0' && (sequence[3] == ';' || sequence[3] == 'm'));
    if (resets || ExitColoursSize + sequence.size() > ExitColours.size())
        ExitColoursSize = 0;
    if (sequence.size() > ExitColours.size())
        return;
    std::memcpy(ExitColours.data() + ExitColoursSize, sequence.data(), sequence.size());
    ExitColoursSize += sequence.size();
}

void ReleaseHeld()
{
    for (char byte : HandleOneHeld)
        ConsoleOutput(static_cast<std::uint8_t>(byte));
    HandleOneHeld.clear();
    HandleOne = HandleOneState::Text;
}

void HandleOneToTerminal(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t LongestSequence = 64;
    for (std::uint8_t byte : bytes) {
        if (HandleOne == HandleOneState::Text) {
            if (byte == 0x1B) {
                HandleOne = HandleOneState::Escape;
                HandleOneHeld.assign(1, '\x1b');
            } else {
                ConsoleOutput(byte);
            }
            continue;
        }
        HandleOneHeld += static_cast<char>(byte);
        if (HandleOne == HandleOneState::Escape) {
            if (byte == '[')
                HandleOne = HandleOneState::Parameters;
            else
                ReleaseHeld();
        } else if (byte == 'm') {
            KeepExitColours(HandleOneHeld);
            Out += HandleOneHeld;
            AttributeOut = 0xFFFF; // the next cell drawn sets its own colours
            HandleOneHeld.clear();
            HandleOne = HandleOneState::Text;
        } else if (((byte < '0' || byte > '9') && byte != ';') ||
                   HandleOneHeld.size() > LongestSequence) {
            ReleaseHeld(); // no colour sequence: its bytes are text
        }
    }
}

// Async-signal-safe: the terminal's modes, keyboard protocols and main screen
// as they were found.
void RestoreModes()
{
    if (FullScreen) {
        constexpr char Leave[] = "\x1b[?1049l";
        WriteAll(Leave, sizeof Leave - 1);
    }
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
    WriteAll(ExitColours.data(), ExitColoursSize);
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
    WriteAll(StartSequences, sizeof StartSequences - 1);
    if (FullScreen) {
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

// Columns of a row up to its last visible cell: a character, or a blank on a
// coloured background.
int VisibleEnd(const std::uint8_t* page, int row)
{
    int end = Video.columns;
    while (end > 0) {
        std::uint16_t cell = ModelCell(page, row, end - 1);
        bool blank = (cell & 0xFF) == ' ' || (cell & 0xFF) == 0;
        if (!blank || (cell & 0x7000) != 0)
            break;
        --end;
    }
    return end;
}

// Prints what a full-screen program left visible into the terminal's own
// lines, with the cursor where the program left it when that is below the
// picture, otherwise on the line after it.
void ReprintFullScreen()
{
    const std::uint8_t* page = ActivePageBytes();
    int last = Video.rows - 1;
    while (last >= 0 && VisibleEnd(page, last) == 0)
        --last;
    if (last < 0)
        return;
    int cursor_row = std::min<int>(CursorRow(Video.cursor[Video.page]), Video.rows - 1);
    last = std::max(last, cursor_row);
    if (InlineCursorCol != 0)
        Out += "\r\n";
    AttributeOut = 0xFFFF;
    for (int r = 0; r <= last; ++r) {
        int columns = std::min(VisibleEnd(page, r), TermColumns);
        for (int c = 0; c < columns; ++c) {
            std::uint16_t cell = ModelCell(page, r, c);
            bool blank = (cell & 0xFF) == ' ' || (cell & 0xFF) == 0;
            // Blanks on black take the terminal's own background.
            SetAttribute(blank && (cell & 0x7000) == 0 ? 0x07
                                                       : static_cast<std::uint8_t>(cell >> 8));
            const Utf8Glyph& glyph = Cp437Utf8[cell & 0xFF];
            Out.append(glyph.bytes.data(), glyph.length);
        }
        Out += "\x1b[0m";
        AttributeOut = 0xFFFF;
        if (r < last)
            Out += "\r\n";
    }
    Out += '\r';
    int col = CursorCol(Video.cursor[Video.page]);
    if (cursor_row < last) // a cursor inside the picture: the shell goes on below it
        Out += '\n';
    else if (col > 0) {
        Out += "\x1b[";
        AppendNumber(static_cast<unsigned>(col));
        Out += 'C';
    }
}

void Detach()
{
    if (!Attached)
        return;
    if (HandleOne != HandleOneState::Text)
        ReleaseHeld(); // a sequence cut off is text
    Render();
    if (FullScreen) {
        Out += "\x1b[0m\x1b[?1049l";
        FullScreen = false;
        ReprintFullScreen();
    } else if (CursorCol(Video.cursor[Video.page]) != 0) {
        Out += "\x1b[0m\r\n"; // the shell's prompt starts on a line of its own
    }
    FlushOut();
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

// Reads the terminal's answer to CSI 6n; other bytes that arrive meanwhile
// are typed-ahead keys and stay in the input, after those not yet decoded.
bool QueryCursor(int& row, int& col)
{
    WriteAll("\x1b[6n", 4);
    std::string got;
    bool answered = false;
    for (int tries = 0; tries < 20 && !answered; ++tries) {
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 50) <= 0)
            continue;
        char bytes[64];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0)
            break;
        got.append(bytes, static_cast<std::size_t>(n));
        std::size_t start = got.rfind("\x1b[");
        std::size_t end = start == std::string::npos ? std::string::npos : got.find('R', start);
        unsigned r = 0;
        unsigned c = 0;
        if (end != std::string::npos &&
            std::sscanf(got.c_str() + start, "\x1b[%u;%uR", &r, &c) == 2) {
            got.erase(start, end + 1 - start);
            row = static_cast<int>(r) - 1;
            col = static_cast<int>(c) - 1;
            answered = true;
        }
    }
    std::string rest(Input.begin() + static_cast<std::ptrdiff_t>(InputPos),
                     Input.begin() + static_cast<std::ptrdiff_t>(InputEnd));
    rest += got;
    std::size_t keep = std::min(rest.size(), Input.size());
    std::memcpy(Input.data(), rest.data(), keep);
    InputPos = 0;
    InputEnd = keep;
    return answered;
}

} // namespace

bool AttachTerminal()
{
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0)
        return false;
    SavedMode = mode;
    // Raw, except that Ctrl-C still raises SIGINT (the PC's Ctrl-Break).
    mode.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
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

    Backend backend;
    backend.input.pump_input = Pump;
    backend.screen.row_scrolled_off = RowScrolledOff;
    backend.screen.video_touched = Touched;
    backend.screen.output_tick = OutputTick;
    backend.input.wait_input = WaitKeys;
    backend.screen.present = Render;
    backend.screen.beep = TerminalBeep;
    backend.handles.write_standard_output = HandleOneToTerminal;
    backend.exit.begin_exit = BlockHostSignals;
    backend.exit.detach = Detach;
    backend.end_process = EndHostProcess;
    InitMachine(backend);

    Attached = true;
    FullScreen = false;
    InputPos = InputEnd = 0;
    InputEnded = false;
    Decoder = KeyDecoder{};
    Decoder.terminal = true;
    KeyHeld = false;
    HandleOne = HandleOneState::Text;
    HandleOneHeld.clear();
    ExitColoursSize = 0;
    Out.clear();
    Out.reserve(1 << 16);
    AttributeOut = 0xFFFF;
    CursorVisibleOut = -1;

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
    if (!QueryCursor(row, col))
        WriteAll("\r", 1);
    InlineGeometry();
    ReshapeShown(false);
    Video.cursor[0] = MakeCursor(static_cast<std::uint8_t>(std::clamp(row, 0, Video.rows - 1)),
                                 static_cast<std::uint8_t>(std::clamp(col, 0, Video.columns - 1)));
    CursorRowOut = Video.cursor[0] >> 8;
    CursorColOut = Video.cursor[0] & 0xFF;
    WriteAll(StartSequences, sizeof StartSequences - 1);
    SavedInputFlags = fcntl(STDIN_FILENO, F_GETFL);
    if (SavedInputFlags >= 0 && fcntl(STDIN_FILENO, F_SETOWN, getpid()) == 0)
        fcntl(STDIN_FILENO, F_SETFL, SavedInputFlags | O_ASYNC);
    else
        SavedInputFlags = -1;
    return true;
}

} // namespace numora::dosio
