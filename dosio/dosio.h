// dosio: a small virtual PC standing in for DOS and the PC BIOS. Every program
// of the system reaches the screen, the keyboard, files, vectors and the exit
// path only through these services; back ends attach the machine to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace numora::dosio {

// ---------------------------------------------------------------------------
// Registers and handlers
// ---------------------------------------------------------------------------

// The registers an interrupt handler sees (AL = low byte of ax, and so on).
struct Regs {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};

// An interrupt vector entry. The default handlers (BIOS teletype on INT 29h,
// the run time's handlers on the vectors it saves) are ordinary entries too.
using InterruptHandler = void (*)(Regs& regs);

// An exit procedure of the exit chain.
using ExitProcedure = void (*)();

// BIOS cursor position: row * 256 + column, both 0-based.
using CursorPos = std::uint16_t;

constexpr CursorPos MakeCursor(std::uint8_t row, std::uint8_t col)
{
    return static_cast<CursorPos>((row << 8) | col);
}
constexpr std::uint8_t CursorRow(CursorPos pos)
{
    return static_cast<std::uint8_t>(pos >> 8);
}
constexpr std::uint8_t CursorCol(CursorPos pos)
{
    return static_cast<std::uint8_t>(pos & 0xFF);
}

// Keyboard flag byte at 0040:0017h.
constexpr std::uint8_t RightShiftBit = 0x01;
constexpr std::uint8_t LeftShiftBit = 0x02;
constexpr std::uint8_t InsertBit = 0x80;
// Among the flags a back end stores with a key (never in the flag byte): the
// key came in a paste.
constexpr std::uint8_t PastedKeyBit = 0x40;

// Video memory segments.
constexpr std::uint16_t ColourSegment = 0xB800;
constexpr std::uint16_t MonoSegment = 0xB000;

// ---------------------------------------------------------------------------
// Program start and end
// ---------------------------------------------------------------------------

// How a program meets the host.
enum class HostMode : std::uint8_t {
    // Terminal when standard input and output are terminals, streams
    // otherwise, child when started by DOS exec.
    Screen,
    // As Screen, but a terminal shows the console as plain lines (LineMode).
    Lines,
    // No keys and no screen (a batch run, a usage text): DOS handle 0 reads
    // standard input, handles 1 and 2 write standard output and standard
    // error, console output goes to standard error as text lines. SIGINT
    // still calls INT 1Bh; SIGTERM and SIGHUP end through the exit path.
    Plain,
};

// Attaches the machine to the host as `mode` says and runs the run-time
// start-up: the program's DOS path becomes C:\<NAME>.EXE, the environment
// block is taken from the host, and the vectors 00h, 02h, 1Bh, 23h, 24h,
// 34h..3Fh and 75h are saved and pointed at the run time's handlers. `name`
// is the program name ("numora", "numhelp", ...).
void StartProgram(std::string_view name, int argc, char** argv, HostMode mode = HostMode::Screen);

// Plain mode: DOS handle 0 reads the host file `path` from now on (as a
// shell's `< path`). False, with the host's reason, when it cannot be opened
// for reading or is a folder.
bool RedirectStandardInput(const char* path, std::string& reason);

// What a program answers to --help and --version.
struct ProgramTexts {
    std::string_view name;    // "numhelp"
    std::string_view usage;   // the --help text, each line ended by "\n"
    std::string_view version; // the --version line, ended by "\n"
};
// Whether a program takes an argument of its own.
enum class Arguments : std::uint8_t {
    None,        // any argument but --help and --version is a usage error
    CommandWord, // only --help and --version as the first word are answered
};
// The host's conventions, before the program meets the terminal: --help or
// --version writes its text to standard output and ends with 0; an argument
// the program does not take writes one line with a hint to --help on
// standard error and ends with 2. Returns when the program is to run.
void AnswerStandardOptions(const ProgramTexts& texts, Arguments arguments, int argc, char** argv);
// Plain mode: writes `text` to DOS handle `handle` (1 or 2) whole.
void WriteStandardText(std::uint16_t handle, std::string_view text);
// Whether a write to the host's standard output has failed (a full disk, a
// descriptor closed at start, a reader that went away). A run in which a
// write to standard output or standard error failed ends with "name: write
// error: REASON" on standard error, and with status 1 where it would end
// with 0.
bool StandardOutputFailed();
// Whether the reader of standard output (a pipe or socket) has gone, asked
// of the host at most once a timer tick; a reader found gone is noted as a
// failed write (EPIPE). Cheap enough for the polls of a long function.
bool StandardOutputReaderGone();

// True when the host shows the console as plain lines, with nothing but
// text and line ends (a dumb or silent terminal, or line mode asked for
// with HostMode::Lines or NUMORA_LINE_MODE): a program then writes its text
// in order, moves the cursor only to erase what it wrote last, and keeps
// the cursor at the end of its line.
bool LineMode();
// A session drawn on the terminal while standard output is a pipe or a file
// (`numora | tee log`): writes `line` (code page 437, no line end) to
// standard output as plain text with a line end, at once. Otherwise nothing.
void LogLine(std::string_view line);

// Exchanges the run time's vectors with the ones saved at start-up (used
// around DOS exec by the window shell).
void SwapVectors();

// Current exit procedure of the exit chain (nullptr: none).
ExitProcedure GetExitProc();
void SetExitProc(ExitProcedure proc);

// The idle procedure: a back end whose host may end the program without its
// exit path (a browser page can be closed or discarded at any moment) runs
// it each time the program waits for a key with none at hand; the others
// never do. nullptr: none.
void SetIdleProcedure(ExitProcedure proc);

// INT 21h, AH=4Ch. Runs the exit chain (each procedure is taken out before it
// is called and re-installs its predecessor), then the final exit step, which
// restores every vector the program changed, then detaches the back end and
// ends the process with `code`.
[[noreturn]] void Terminate(std::uint8_t code);

// The code the program ends with, set by Terminate and RunTimeError; an
// exit procedure may read and change it (the run time's ExitCode).
std::uint8_t& ExitCode();

// Text for the host's standard error at the very end, after the exit chain
// and after the back end has given the screen back (the terminal restored,
// the last transcript written): what the program has to say about its own
// end, such as a save that failed. Nothing else is written after it.
void WriteAtEnd(std::string_view text);

// Ends the program for a run-time fault outside any trap: runs the exit chain,
// writes "Runtime error NNN" and CR LF to the console and ends the process
// with exit code `code`.
[[noreturn]] void RunTimeError(std::uint8_t code);

// ---------------------------------------------------------------------------
// Interrupt vectors (INT 21h 35h / 25h) and calls
// ---------------------------------------------------------------------------

InterruptHandler GetVector(std::uint8_t number);
void SetVector(std::uint8_t number, InterruptHandler handler);
// Calls the handler in vector `number` with `regs`.
void CallInterrupt(std::uint8_t number, Regs& regs);

// ---------------------------------------------------------------------------
// DOS services
// ---------------------------------------------------------------------------

// INT 21h, AH=06h, DL=ch (never FFh): calls INT 29h with AL = ch.
void ConsoleOutput(std::uint8_t ch);
// ConsoleOutput for each character of `text` in turn, with the same effects
// (screen, cursor, output ticks, signals served between characters), without
// a service call for each character when INT 29h is the BIOS teletype.
void ConsoleOutputText(std::string_view text);
// GetCursorPos(page) into `before`, ConsoleOutput(ch), then GetCursorPos(page)
// as the result: the echo of a typed key in one call instead of three. (A
// caller that follows the cursor itself learns where the character really
// went: a terminal resized meanwhile moves the screen under it.)
CursorPos ConsoleOutputCursor(std::uint8_t ch, std::uint8_t page, CursorPos& before);
// INT 21h, AH=07h: waits for a key, no echo, no Ctrl-C check. An extended
// key gives 0 first and its scan code at the next call.
std::uint8_t ConsoleInput();

// INT 21h, AH=3Dh/3Fh/40h/3Eh on drive C:. Each returns the carry flag:
// when true `ax` is the DOS error code, otherwise the handle or byte count.
// Paths are DOS paths (a NUL ends them); handle 1 is standard output, 2
// standard error, 0 standard input (plain mode only).
bool OpenFile(std::string_view path, std::uint8_t access, std::uint16_t& ax);
bool ReadHandle(std::uint16_t handle, std::span<std::uint8_t> buffer, std::uint16_t& ax);
bool WriteHandle(std::uint16_t handle, std::span<const std::uint8_t> buffer, std::uint16_t& ax);
bool CloseHandle(std::uint16_t handle);
// INT 21h, AH=5Ah: creates a new file, with a name no file in folder `path`
// ("C:\\" ...) had, opened for reading and writing; `path` becomes its full
// DOS path. Never opens an existing file or follows a link. The name tells
// which run made it; temporary files of this service whose run has ended
// without removing them are removed first, and nothing else.
bool CreateTempFile(std::string& path, std::uint16_t& ax);
// INT 21h, AH=68h: flushes the handle's data to the disk.
bool CommitFile(std::uint16_t handle);
// INT 21h, AH=56h, except that an existing `to` is replaced in one step (the
// entry itself, never what a link there points to) and the folder's entries
// are flushed to the disk. The file keeps the permission bits of the one it
// replaces; a read-only `to` is not replaced (access denied).
bool RenameFile(std::string_view from, std::string_view to, std::uint16_t& ax);
// INT 21h, AH=41h.
bool DeleteFile(std::string_view path, std::uint16_t& ax);

// The environment block: "name=value" entries in order.
std::span<const std::string> Environment();
// The program's own full DOS path, as it follows the environment block.
std::string_view ProgramPath();
// The command tail of the program segment prefix (arguments joined by one
// space, without the leading length byte or the final CR).
std::string_view CommandTail();

// File control block as INT 21h AX=2901h fills it.
struct Fcb {
    std::uint8_t drive = 0;
    char name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    char ext[3] = {' ', ' ', ' '};
};
// INT 21h, AX=2901h: parses a file name at the start of `text` (leading
// separators skipped) into `fcb`; returns the number of characters used.
std::size_t ParseFileName(std::string_view text, Fcb& fcb);
// INT 21h, AX=4B00h: loads and runs `path` with the command tail `tail`, the
// caller's environment and the two FCBs; returns the carry flag (`ax` the DOS
// error code when set). The child runs on this machine (its console, video
// and keyboard services act here) and returns when it ends.
bool Exec(std::string_view path, std::string_view tail, const Fcb& fcb1, const Fcb& fcb2,
          std::uint16_t& ax);

// ---------------------------------------------------------------------------
// BIOS video, INT 10h
// ---------------------------------------------------------------------------

struct VideoState {
    std::uint8_t mode = 3;     // AL
    std::uint8_t columns = 80; // AH
    std::uint8_t page = 0;     // BH
};
// AH=0Fh.
VideoState GetVideoMode();
// AH=00h: sets the mode, clears the screen and homes the cursor.
void SetVideoMode(std::uint8_t mode);
// AH=01h, CX = start line * 256 + end line (2000h hides the cursor).
void SetCursorShape(std::uint16_t shape);
// AH=02h / 03h.
void SetCursorPos(std::uint8_t page, CursorPos pos);
CursorPos GetCursorPos(std::uint8_t page);
// AH=06h / 07h: scrolls the window between the corners up / down by `lines`
// (0 clears it); new lines are blank in `attribute`.
void ScrollUp(std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
              CursorPos bottom_right);
void ScrollDown(std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
                CursorPos bottom_right);
// AH=09h: writes `count` copies of ch with attribute at the cursor of `page`;
// the cursor does not move.
void WriteCharAttribute(std::uint8_t page, std::uint8_t ch, std::uint8_t attribute,
                        std::uint16_t count);
// AH=0Eh on the active page: printable characters at the cursor then one
// column right (past the last column to column 0 of the next row at once);
// CR to column 0; LF one row down, scrolling at the bottom row; BS one column
// left, not past 0; BEL beeps.
void Teletype(std::uint8_t ch);
// Number of text rows of the current mode (the BIOS data byte 0040:0084h + 1).
std::uint8_t ScreenRows();

// Text video memory: one word per cell, attribute * 256 + character, 160
// bytes per 80-column row. Offsets are byte offsets; outside the memory a
// read gives 0 and a write is ignored.
std::uint16_t PeekVideo(std::uint16_t segment, std::uint16_t offset);
void PokeVideo(std::uint16_t segment, std::uint16_t offset, std::uint16_t word);

// ---------------------------------------------------------------------------
// The host's view of the text screen
// ---------------------------------------------------------------------------

// A host smaller than the text screen (a terminal of 40 x 12 under an 80 x 25
// mode) shows part of it at once: the columns and rows of that part, the
// mode's own size on a host at least as large or one without a size.
struct ViewSize {
    std::uint8_t columns = 80;
    std::uint8_t rows = 25;
};
ViewSize GetViewSize();
// Asks a host smaller than the screen to show the rectangle between the
// corners, centred with the screen around it as far as the host's size goes,
// and the cursor while it is shown; the next mode set forgets it. Without
// one, such a host shows the screen from its top left, the mode's last row (a
// key bar) on its own last line.
void KeepInView(CursorPos top_left, CursorPos bottom_right);

// ---------------------------------------------------------------------------
// BIOS keyboard, INT 16h, and other machine bytes
// ---------------------------------------------------------------------------

// AH=00h: waits for a key and removes it: scan * 256 + character.
std::uint16_t ReadKeyboard();
// AH=01h: true when a key is ready (its code in `code`), without waiting or
// removing it. Async-signal-safe together with ReadKeyboard when a key is
// queued, so a break handler may drain the buffer.
bool KeyAvailable(std::uint16_t& code);
// True while keys of a paste are pending: the keyboard buffer holds one, or
// the host has begun a paste and not yet ended it. A program that waits for
// a key to let a message be read does not take a pasted one for it.
bool PasteUnderway();
// The flag byte at 0040:0017h.
std::uint8_t GetKeyboardFlags();
void SetKeyboardFlags(std::uint8_t flags);

// Reads a byte of the machine's memory that is not video memory: the ROM at
// F000:xxxx, the BIOS data area at 0040:xxxx. Anything else reads 0.
std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);
// INT 1Ah, AH=00h: the BIOS timer tick count, about 18.2 ticks a second,
// here counted on the host's monotonic clock (cheap: a batch reads it after
// every line).
std::uint32_t TimerTicks();
// OUT port, value (port F0h clears the coprocessor busy latch).
void PortOut(std::uint16_t port, std::uint8_t value);
// True when the host has a real x87 (x86-64).
bool HostHasX87();
// A short beep.
void Beep();

#ifdef __EMSCRIPTEN__
// The break poll of a long computation, called now and then: when 40 ms have
// passed since the page's last turn it gets one to take its keys, and a
// break pressed meanwhile runs INT 1Bh at once (other hosts deliver it by a
// signal and need no poll).
void PollHost();
#endif

} // namespace numora::dosio
