// Internal to dosio: the machine's state as the back ends see it, the back end
// interface, and the service seam through which a child process's console,
// video and keyboard services can be carried over a channel to its parent.
#pragma once

#include "dosio/dosio.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace numora::dosio {

// ---------------------------------------------------------------------------
// Service seam (stable: the child back end builds on it)
// ---------------------------------------------------------------------------

// Every console, video, cursor and keyboard service of dosio.h. The numbers
// are part of the channel format: append only.
enum class Service : std::uint8_t {
    ConsoleOutput = 0,      // DL = character
    ConsoleInput = 1,       // -> AL
    GetVideoMode = 2,       // -> AL mode, AH columns, BH page
    SetVideoMode = 3,       // AL = mode
    SetCursorShape = 4,     // CX = shape
    SetCursorPos = 5,       // BH = page, DX = position
    GetCursorPos = 6,       // BH = page -> DX position, CX shape
    ScrollUp = 7,           // AL lines, BH attribute, CX top left, DX bottom right
    ScrollDown = 8,         // as ScrollUp
    WriteCharAttribute = 9, // AL character, BH page, BL attribute, CX count
    Teletype = 10,          // AL = character
    ScreenRows = 11,        // -> AL
    PeekVideo = 12,         // BX segment, DX offset -> AX word
    PokeVideo = 13,         // BX segment, DX offset, AX word
    ReadKeyboard = 14,      // -> AX key code
    KeyAvailable = 15,      // -> CX 1 when a key is ready (AX its code), else 0
    GetKeyboardFlags = 16,  // -> AL
    SetKeyboardFlags = 17,  // AL = flags
    Beep = 18,              // -
    GetViewSize = 19,       // -> AL columns, AH rows
    KeepInView = 20,        // CX top left, DX bottom right
    PasteUnderway = 21,     // -> AL 1 while keys of a paste are pending, else 0
};
constexpr int ServiceCount = 22;

// Carries one service elsewhere: `regs` holds the arguments on entry and the
// results on return, in the register form listed above.
using ServiceCall = void (*)(Service service, Regs& regs);

// Routes every service of the list above through `call` from now on (the child
// back end forwards them to its parent); nullptr routes them back to this
// process's own machine.
void RouteServices(ServiceCall call);
// Runs one service on this process's own machine, whatever the routing (the
// parent side of a channel serves its child's requests with it).
void RunService(Service service, Regs& regs);

// ---------------------------------------------------------------------------
// Machine state
// ---------------------------------------------------------------------------

constexpr int PageCount = 8;
constexpr std::size_t ColourBytes = 0x8000; // B800:0000 .. B800:7FFF
constexpr std::size_t MonoBytes = 0x1000;   // B000:0000 .. B000:0FFF

struct VideoModel {
    std::uint8_t mode = 3;
    std::uint8_t columns = 80;
    std::uint8_t rows = 25;
    std::uint8_t page = 0;
    std::uint16_t cursor_shape = 0x0607;
    std::uint16_t page_bytes = 0x1000;
    std::array<CursorPos, PageCount> cursor{};
};
extern VideoModel Video;
extern std::array<std::uint8_t, ColourBytes> ColourMemory;
extern std::array<std::uint8_t, MonoBytes> MonoMemory;

// The rectangle of the screen KeepInView asked for; not `set` after
// InitMachine and after a mode set.
struct ViewRect {
    bool set = false;
    CursorPos top_left = 0;
    CursorPos bottom_right = 0;
};
extern ViewRect ViewFocus;

// The cells of the active page: columns * rows words, row by row.
std::uint8_t* ActivePageBytes();
// Gives the text screen a size other than its mode's (the inline terminal has
// the terminal's size); the cells are kept where they fit, cursors clamped.
void SetTextGeometry(std::uint8_t columns, std::uint8_t rows);
// Text geometry of a BIOS video mode.
void ModeGeometry(std::uint8_t mode, std::uint8_t& columns, std::uint8_t& rows);

// A key in the BIOS buffer with the Shift/Ctrl/Alt bits it carried.
struct BufferedKey {
    std::uint16_t code = 0;
    std::uint8_t flags = 0;
};
constexpr int KeyBufferKeys = 15;
// The keyboard interrupt's side: puts a key into the buffer; a key beyond
// the 15 it holds is dropped with a beep (returns false). Main thread only.
bool StoreKey(BufferedKey key);
struct KeyDecoder;
// Input bytes a key read may take straight from the back end when it finds
// the keyboard buffer empty and no signal pending: the bytes of [next, end)
// that PlainKeyByte (keys.h) takes as keys of their own, by that rule, which
// keeps `decoder` as feeding them to it would. The read moves `next`; the
// back end offers nothing (end at next) while its decoder is inside a
// sequence or a key is held back.
struct TypedBytes {
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
    KeyDecoder* decoder = nullptr;
};
// Free places in the keyboard buffer.
int KeyBufferRoom();
// A byte of the BIOS data area at 0040:offset (flag byte, mode, cursors...).
std::uint8_t BiosDataByte(std::uint16_t offset);

// ---------------------------------------------------------------------------
// Back ends
// ---------------------------------------------------------------------------

// What a back end attaches to the machine. Only end_process is required;
// every other member belongs to an optional part, and a null member is
// skipped (a back end sets the parts its host has).
struct Backend {
    // Ends the process (the scripted back end throws instead).
    void (*end_process)(std::uint8_t code) = nullptr;

    // Keys from the host: every back end but the child, whose keyboard
    // services go to its parent.
    struct Input {
        // Brings host input into the keyboard buffer. With `wait`, blocks until
        // a key is there or pending signals need service. False: input has ended.
        bool (*pump_input)(bool wait) = nullptr;
        // The next key typed straight to a read that found the buffer empty, as
        // pump_input(true) would store it and the read take it at once; false
        // when there is none at hand (the read pumps then).
        bool (*type_key)(BufferedKey& key) = nullptr;
        // The back end's TypedBytes, asked for once when it attaches; null:
        // none. Not used by a back end with a key_read hook.
        TypedBytes* (*typed_bytes)() = nullptr;
        // Waits for host input up to `milliseconds`, taking keys into the buffer
        // and showing the screen first; false when input has ended. Null:
        // pump_input(true) stands in.
        bool (*wait_input)(int milliseconds) = nullptr;
        // A key read begins, before it looks at the buffer (the scripted back
        // end runs a test's hook here).
        void (*key_read)() = nullptr;
        // True while the host delivers a paste whose keys are not all in the
        // keyboard buffer yet. Null: no pastes.
        bool (*paste_pending)() = nullptr;
    } input;

    // Showing the screen model on the host, or keeping what scrolls off it:
    // the terminal draws it, streams write the transcript, tests record it.
    struct Screen {
        // The host shows the console as plain lines (LineMode in dosio.h).
        bool line_mode = false;
        // Brings the host's view of the screen up to date now.
        void (*present)() = nullptr;
        // The top row of the active page (cells, `columns` words) is about to
        // scroll off the screen.
        void (*row_scrolled_off)(const std::uint8_t* cells, int columns) = nullptr;
        // A program is about to set a video mode or write video memory.
        void (*video_touched)() = nullptr;
        // Called after every 1024 characters of console output or teletype,
        // also when they are run for a child: the terminal redraws every 40 ms
        // during long output, not only when the program waits for a key.
        void (*output_tick)() = nullptr;
        void (*beep)() = nullptr;
        // The host's size in cells, for GetViewSize; null: no size of its own
        // (the whole screen is shown).
        void (*view_size)(int& columns, int& rows) = nullptr;
    } screen;

    // The DOS standard handles on the host: where bytes written to handles 1
    // and 2 go, and what handle 0 reads (the plain back end of the batch mode
    // keeps standard error apart and reads standard input).
    struct Handles {
        // Bytes written to DOS handle 1 (and handle 2 when the next is null).
        void (*write_standard_output)(std::span<const std::uint8_t> bytes) = nullptr;
        // Bytes written to DOS handle 2.
        void (*write_standard_error)(std::span<const std::uint8_t> bytes) = nullptr;
        // A line of the session log (LogLine in dosio.h), code page 437.
        // Null: no log.
        void (*write_log)(std::string_view line) = nullptr;
        // DOS handle 0 reads the host's input: the byte count, 0 at its end,
        // -1 on a failure (a signal included). Null: handle 0 is the keyboard's
        // and reads nothing.
        int (*read_standard_input)(std::span<std::uint8_t> buffer) = nullptr;
    } handles;

    // Host state to put back at the end: signals, terminal modes, the final
    // transcript, the parent's channel.
    struct Exit {
        // Termination has begun: the back end may block its signals.
        void (*begin_exit)() = nullptr;
        // Last step before the process ends: final output, terminal restored.
        void (*detach)() = nullptr;
    } exit;
};
extern Backend ActiveBackend;

// For a parent serving a child: waits up to `milliseconds` for the host's
// keys (they land in the keyboard buffer), showing the screen first; returns
// when a key came, the time ran out or a signal waits to be served, false
// when the host's input has ended. Back ends without a bounded wait (streams,
// scripted) wait for the next key instead.
bool WaitForInput(int milliseconds);
// Shows the screen model on the host now (the terminal redraws).
void PresentScreen();

// The procedure SetIdleProcedure installed (nullptr: none).
extern ExitProcedure IdleProcedure;

// Resets the whole machine (video, keyboard, vectors, DOS state) to power-on
// and attaches `backend`.
void InitMachine(const Backend& backend);

// Run-time start-up shared by StartProgram and the scripted Start.
struct StartInfo {
    std::string_view name;
    std::span<const std::string> environment;
    std::string_view command_tail;
    std::string_view drive_c; // empty: NUMORA_DRIVE_C / XDG / home rule
    bool portfolio = false;
    bool hide_x87 = false;
};
void RunStartUp(const StartInfo& info);

// Host back ends: each resets the machine with InitMachine and attaches.
void AttachStreams();
// False when the terminal cannot be put into raw mode, or standard output is
// no terminal and there is no controlling terminal to draw on (streams are
// used then). With `line_mode`, or on a terminal that is dumb, unknown or
// silent, the console is shown as plain lines.
bool AttachTerminal(bool line_mode);
// No keys and no screen: handles 0, 1 and 2 are the host's standard files.
void AttachPlain();

// ---------------------------------------------------------------------------
// Host signals (terminal and stream back ends)
// ---------------------------------------------------------------------------

// Depth of service calls in progress; a signal arriving inside one is held
// until the outermost service returns or a key wait looks at it.
extern volatile std::sig_atomic_t ServiceDepth;
// Set while INT 1Bh (or the exit path) runs from inside a signal handler.
extern volatile std::sig_atomic_t InSignalHandler;
// A break (Ctrl-C) waiting for INT 1Bh; an exit code + 1 waiting for Terminate.
extern std::atomic<int> PendingBreak;
extern std::atomic<int> PendingTerminate;
// Serves held signals now (main thread, outside any half-done service state).
void ServePendingSignals();
// A break (INT 1Bh) or an end through the exit path with `code`, as a host
// signal brings them: at once when `act_now` (no service in progress, the
// main thread interrupted), otherwise held for ServePendingSignals with the
// host's wait woken.
void SignalBreak(bool act_now);
void SignalTerminate(bool act_now, int code);
// Installs SIGINT (break), SIGTERM and SIGHUP (exit path) handlers; a held
// signal ends a WaitHostInput and is written (one byte) to `wake_fd` when
// that is not -1, for a back end that waits on descriptors of its own.
void InstallHostSignals(int wake_fd = -1);
// Blocks SIGINT, SIGTERM and SIGHUP (the exit path is running).
void BlockHostSignals();
// Ends a WaitHostInput in progress (async-signal-safe).
void WakeHost();
enum class HostWait : std::uint8_t { Input, Woken, Timeout };
// Waits up to `timeout_ms` (-1: no limit) for standard input to be readable.
HostWait WaitHostInput(int timeout_ms);
// Writes all of `data` to `fd`, retrying after signals and while a
// non-blocking descriptor is full. Returns 0, or the host's error number
// (errno) of the write that failed, the rest being lost: a descriptor that
// was closed at start fails with EBADF. A failure on standard output ends
// the output: it is not written again, and a session ends as at the end of
// its input. Every failure on standard output or standard error but a reader
// that went away (EPIPE, an end the program takes in its stride) is noted for
// ReportWriteFailure.
int WriteFully(int fd, const char* data, std::size_t size);

// From now on a Ctrl-C ends a write to standard output or standard error
// that waits for room (a reader that takes nothing): WriteFully returns
// EINTR, and that descriptor is not written again (plain back end).
void EndWritesOnBreak();

// Start-up, before any pipe or file is made: descriptors 0, 1 and 2 that
// are closed are opened on the null device (a closed standard input then
// reads as ended), and remembered as closed for WriteFully.
void OpenClosedStandardHandles();
// Whether descriptor `fd` (0, 1 or 2) was closed when the program started.
bool ClosedAtStart(int fd);
// Keeps `error` as the failure of a write to descriptor `fd` (1 or 2) unless
// one is kept already.
void NoteWriteFailure(int fd, int error);
// Forgets the noted failures (a back end attaching).
void ForgetWriteFailures();
// At the end of a run whose standard output or standard error failed:
// "name: write error: REASON" on standard error (when that still works) and
// an exit code of 0 becomes 1. The plain and stream back ends call it last.
void ReportWriteFailure();
// The PC's timer ticks a second, times 1000 (1,193,182 Hz / 65,536).
constexpr std::uint64_t TimerHertzTimes1000 = 18207;
// Ends the process: from a signal handler without running exit handlers.
[[noreturn]] void EndHostProcess(std::uint8_t code);

// A row of cells as code page 437 bytes, trailing blanks (space, NUL) removed.
std::string RowText(const std::uint8_t* cells, int columns);
// The length of that text: columns up to the last one that is not blank.
int RowTextLength(const std::uint8_t* cells, int columns);
// The active page from the top down to its last non-blank row, each row
// trimmed and ended by "\n" (code page 437 bytes).
std::string ScreenText();

// Code page 437 as UTF-8: up to 3 bytes and their count.
struct Utf8Glyph {
    std::array<char, 3> bytes;
    std::uint8_t length;
};
extern const std::array<Utf8Glyph, 256> Cp437Utf8;

// ---------------------------------------------------------------------------
// Devices (video.cpp, keyboard.cpp) and the dispatch between them
// (machine.cpp). Each service of the list above is one function here, on this
// process's own machine: RunService decodes the registers into it, and the
// typed services of dosio.h reach it through RunService, or call it directly
// where it runs for every character or key (console output and input, the
// cursor, the keyboard flags).
// ---------------------------------------------------------------------------

// Two DOS services no program of this project calls, kept for the tests of
// the drive and the exec: INT 21h AH=3Ch (creates `path` on drive C:; the
// carry flag, with the DOS error code or the handle in `ax`, as for OpenFile)
// and AH=4Dh (the exit code of the last child).
bool CreateFile(std::string_view path, std::uint8_t attribute, std::uint16_t& ax);
std::uint8_t ChildExitCode();

// Where the services go: null for this process's own machine.
extern ServiceCall ServiceRoute;
extern std::array<InterruptHandler, 256> Vectors;

// The default INT 29h handler: BIOS teletype on the active page.
void TeletypeHandler(Regs& regs);

// Power-on state of each device.
void ResetVideo();
// The keyboard at power-on; key reads take typed bytes from `typed` (null:
// none).
void ResetKeyboard(TypedBytes* typed);

// Video and cursor.
void LocalConsoleOutput(std::uint8_t ch); // INT 29h for the character, then the output tick
VideoState LocalGetVideoMode();
void LocalSetVideoMode(std::uint8_t mode);
void LocalSetCursorShape(std::uint16_t shape);
void LocalSetCursorPos(std::uint8_t page, CursorPos pos);
CursorPos LocalGetCursorPos(std::uint8_t page);
std::uint16_t LocalGetCursorShape();
void LocalScroll(bool up, std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
                 CursorPos bottom_right);
void LocalWriteCharAttribute(std::uint8_t page, std::uint8_t ch, std::uint8_t attribute,
                             std::uint16_t count);
void LocalTeletype(std::uint8_t ch);
std::uint8_t LocalScreenRows();
std::uint16_t LocalPeekVideo(std::uint16_t segment, std::uint16_t offset);
void LocalPokeVideo(std::uint16_t segment, std::uint16_t offset, std::uint16_t word);
void LocalBeep();
ViewSize LocalGetViewSize();
void LocalKeepInView(CursorPos top_left, CursorPos bottom_right);

// Keyboard.
std::uint8_t LocalConsoleInput();
std::uint16_t LocalReadKeyboard();
bool LocalKeyAvailable(std::uint16_t& code);
std::uint8_t LocalGetKeyboardFlags();
bool LocalPasteUnderway();
void LocalSetKeyboardFlags(std::uint8_t flags);

// Service bookkeeping: a signal that arrives inside a service is served when
// the outermost one returns.
inline void EnterService()
{
    ServiceDepth = ServiceDepth + 1;
}
// Both flags in one test (no branch between them): it runs after every
// character.
inline bool SignalsPending()
{
    return (PendingBreak.load(std::memory_order_relaxed) |
            PendingTerminate.load(std::memory_order_relaxed)) != 0;
}
// Keeps a signal handler or a control handler off the input while the main
// thread is at it, also when a back end pumps outside any service. Unlike
// LeaveService, it serves nothing on the way out: the key wait looks.
struct InputInUse {
    InputInUse() { ServiceDepth = ServiceDepth + 1; }
    ~InputInUse() { ServiceDepth = ServiceDepth - 1; }
    InputInUse(const InputInUse&) = delete;
    InputInUse& operator=(const InputInUse&) = delete;
};
// LeaveService but for the serving: true when the signals held meanwhile
// are to be served now, by the caller's ServePendingSignals.
inline bool LeaveServiceHoldingSignals()
{
    int depth = ServiceDepth - 1;
    ServiceDepth = depth;
    return depth == 0 && SignalsPending();
}
inline void LeaveService()
{
    if (LeaveServiceHoldingSignals()) [[unlikely]]
        ServePendingSignals();
}

inline std::uint8_t Low(std::uint16_t word)
{
    return static_cast<std::uint8_t>(word & 0xFF);
}
inline std::uint8_t High(std::uint16_t word)
{
    return static_cast<std::uint8_t>(word >> 8);
}

// Every typed service without a direct path passes here: to the channel when
// one is routed, else to this machine.
inline void Dispatch(Service service, Regs& regs)
{
    if (ServiceRoute != nullptr)
        ServiceRoute(service, regs);
    else
        RunService(service, regs);
}

} // namespace numora::dosio
