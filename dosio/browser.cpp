// Browser back end (WebAssembly): the page turns its key events into terminal
// byte sequences that the key decoder reads, the screen model is drawn into
// the page as rows of text cells, and drive C: is kept in IndexedDB.
//
// The page's side is web/page.js; every call across is one of the Page*
// imports below. Key reads block through Asyncify: the program is suspended
// in PageWaitInput until the page has bytes or a signal for it.
#ifdef __EMSCRIPTEN__

#include "dosio/browser.h"

#include "dosio/keys.h"
#include "dosio/machine.h"

#include <emscripten.h>

#include <array>

namespace numora::dosio {

// clang-format off
EM_JS(int, PageGeometry, (), {
    return Module.numoraPage.geometry();
});
EM_JS(void, PageGlyphs, (const Utf8Glyph* glyphs), {
    Module.numoraPage.setGlyphs(glyphs);
});
EM_JS(int, PageTakeInput, (std::uint8_t* buffer, int room), {
    return Module.numoraPage.takeInput(buffer, room);
});
EM_ASYNC_JS(void, PageWaitInput, (), {
    await Module.numoraPage.waitInput();
});
EM_ASYNC_JS(void, PageYield, (), {
    await Module.numoraPage.yieldToPage();
});
EM_JS(int, PageTakeSignals, (), {
    return Module.numoraPage.takeSignals();
});
EM_JS(void, PageDraw, (const std::uint8_t* cells, int columns, int rows, int cursor, int shape,
                       int with_scrollback), {
    Module.numoraPage.draw(cells, columns, rows, cursor, shape, with_scrollback);
});
EM_JS(void, PageRowScrolled, (const std::uint8_t* cells, int columns), {
    Module.numoraPage.rowScrolled(cells, columns);
});
EM_JS(void, PageBeep, (), {
    Module.numoraPage.beep();
});
EM_JS(void, PageStandardOutput, (const std::uint8_t* bytes, int size), {
    Module.numoraPage.standardOutput(bytes, size);
});
EM_ASYNC_JS(void, PageMountDrive, (const char* folder), {
    await Module.numoraPage.mountDrive(UTF8ToString(folder));
});
EM_JS(int, PagePersistFile, (int fd), {
    return Module.numoraPage.persistFile(fd);
});
EM_JS(int, PagePersistRename, (const char* from, const char* to), {
    return Module.numoraPage.persistRename(UTF8ToString(from), UTF8ToString(to));
});
EM_ASYNC_JS(void, PageHalt, (int code), {
    Module.numoraPage.ended(code);
    await new Promise(() => {});
});
// clang-format on

namespace {

// Signal bits of PageTakeSignals.
constexpr int BreakSignal = 1;
constexpr int TerminateSignal = 2;

// The page gets a turn at least this often while the program computes or
// takes a long paste; the clock is read once per this many keys.
constexpr double YieldEveryMs = 40.0;
constexpr int KeysPerClockRead = 256;

constexpr std::size_t InputChunk = 1 << 16;
std::array<std::uint8_t, InputChunk> Input;
std::size_t InputPos = 0;
std::size_t InputEnd = 0;
KeyDecoder Decoder;
HostKey HeldKey;
bool KeyHeld = false;
double LastYield = 0;
int KeyCountdown = KeysPerClockRead;
bool TurnPending = false;

void TakeSignals()
{
    int signals = PageTakeSignals();
    if ((signals & TerminateSignal) != 0)
        PendingTerminate = 1; // exit code 0, as EXIT
    if ((signals & BreakSignal) != 0)
        PendingBreak = 1;
}

bool Refill()
{
    InputPos = 0;
    InputEnd =
        static_cast<std::size_t>(PageTakeInput(Input.data(), static_cast<int>(Input.size())));
    return InputEnd > 0;
}

// The next key from the bytes at hand: true when one was decoded.
bool DecodeKey(HostKey& key)
{
    if (KeyHeld) {
        KeyHeld = false;
        key = HeldKey;
        return true;
    }
    while (InputPos < InputEnd || Refill()) {
        std::array<HostKey, 2> keys;
        int n = FeedKeyByte(Decoder, Input[InputPos++], keys);
        if (n == 0)
            continue;
        key = keys[0];
        if (n == 2) {
            HeldKey = keys[1];
            KeyHeld = true;
        }
        return true;
    }
    return false;
}

// The screen, and with `scrollback` the rows that scrolled off since: a long
// paste scrolls tens of thousands of rows, which become the page's rows only
// when the program waits.
void Draw(bool scrollback)
{
    PageDraw(ActivePageBytes(), Video.columns, Video.rows, Video.cursor[Video.page],
             Video.cursor_shape, scrollback ? 1 : 0);
}

void Present()
{
    Draw(true);
}

// Shows the screen and lets the page run its events; signals it raised
// meanwhile become pending.
void GiveTurn()
{
    Draw(false);
    PageYield();
    LastYield = emscripten_get_now();
    TakeSignals();
}

// True when the page's turn has come; the clock is read when `countdown`
// runs out.
bool TurnDue(int& countdown, int reads_every)
{
    if (--countdown > 0)
        return false;
    countdown = reads_every;
    return emscripten_get_now() - LastYield >= YieldEveryMs;
}

// Keys are typed one at a time, when a read finds the buffer empty, as the
// stream back end does: a program that drops type-ahead still sees every key
// of a paste, and the screen ends as the stream transcript's does.
bool TypeKey(BufferedKey& key)
{
    if (TurnPending || TurnDue(KeyCountdown, KeysPerClockRead)) {
        TurnPending = true; // the pump gives the page its turn first
        return false;
    }
    HostKey host;
    if (!DecodeKey(host))
        return false;
    key = {host.code, host.flags};
    return true;
}

bool Pump(bool wait)
{
    TakeSignals();
    if (!wait)
        return true;
    for (;;) {
        if (PendingBreak != 0 || PendingTerminate != 0)
            return true;
        if (TurnPending || emscripten_get_now() - LastYield >= YieldEveryMs) {
            TurnPending = false;
            GiveTurn();
            continue;
        }
        if (HostKey key; DecodeKey(key)) {
            StoreKey({key.code, key.flags});
            return true;
        }
        if (IdleProcedure != nullptr)
            IdleProcedure(); // the page may be closed without warning
        Present();
        PageWaitInput();
        LastYield = emscripten_get_now();
        TakeSignals();
    }
}

void RowScrolled(const std::uint8_t* cells, int columns)
{
    PageRowScrolled(cells, columns);
}

void PassThrough(std::span<const std::uint8_t> bytes)
{
    PageStandardOutput(bytes.data(), static_cast<int>(bytes.size()));
}

void Detach()
{
    Present();
}

[[noreturn]] void Halt(std::uint8_t code)
{
    PageHalt(code);
    __builtin_unreachable();
}

} // namespace

const char* const BrowserDrive = "/c";

void AttachBrowser()
{
    Backend backend;
    backend.input.pump_input = Pump;
    backend.input.type_key = TypeKey;
    backend.screen.present = Present;
    backend.screen.row_scrolled_off = RowScrolled;
    backend.screen.beep = PageBeep;
    backend.handles.write_standard_output = PassThrough;
    backend.exit.detach = Detach;
    backend.end_process = Halt;
    InitMachine(backend);
    // The screen model takes the page's size, as an inline terminal's does:
    // a phone's narrow page asks for 40 columns (0: the mode's own 80 x 25).
    if (int geometry = PageGeometry(); geometry != 0) {
        auto columns = static_cast<std::uint8_t>(geometry >> 8);
        auto rows = static_cast<std::uint8_t>(geometry & 0xFF);
        if (columns != Video.columns || rows != Video.rows)
            SetTextGeometry(columns, rows);
    }
    InputPos = InputEnd = 0;
    Decoder = KeyDecoder{};
    Decoder.terminal = true; // UTF-8 text; the page sends Escape as CSI 27 u
    KeyHeld = false;
    KeyCountdown = KeysPerClockRead;
    TurnPending = false;
    LastYield = emscripten_get_now();
    PageGlyphs(Cp437Utf8.data());
    PageMountDrive(BrowserDrive);
}

bool PersistFile(int fd)
{
    return PagePersistFile(fd) != 0;
}

bool PersistRename(const std::string& from, const std::string& to)
{
    return PagePersistRename(from.c_str(), to.c_str()) != 0;
}

void PollHost()
{
    if (emscripten_get_now() - LastYield < YieldEveryMs)
        return;
    GiveTurn();
    if (int code = PendingTerminate.exchange(0); code != 0)
        Terminate(static_cast<std::uint8_t>(code - 1));
    if (PendingBreak.exchange(0) != 0) {
        // As from a signal handler: the break handler touches only the
        // keyboard buffer and its flag.
        InSignalHandler = 1;
        Regs regs;
        CallInterrupt(0x1B, regs);
        InSignalHandler = 0;
    }
}

} // namespace numora::dosio

#endif
