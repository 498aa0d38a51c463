// The machine model: video memory and modes, BIOS cursor, scrolling and
// teletype, the keyboard buffer, the vector table and the console device,
// with the one dispatch point that lets a channel take the services over.
#include "dosio/machine.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace numora::dosio {

VideoModel Video;
std::array<std::uint8_t, ColourBytes> ColourMemory;
std::array<std::uint8_t, MonoBytes> MonoMemory;
Backend ActiveBackend;
volatile std::sig_atomic_t ServiceDepth = 0;
volatile std::sig_atomic_t InSignalHandler = 0;
std::atomic<int> PendingBreak{0};
std::atomic<int> PendingTerminate{0};
void (*NextKeyReadHook)() = nullptr;

namespace {

ServiceCall Route = nullptr;

// The BIOS keyboard buffer: 16 slots, 15 usable. The break handler may drain
// it from a signal handler while the main thread is inside a read, so the
// readers take keys with a compare-and-swap on the head; only the main
// thread stores keys.
constexpr std::uint32_t KeySlots = 16;
std::array<std::atomic<std::uint32_t>, KeySlots> KeySlot;
std::atomic<std::uint32_t> KeyHead{0};
std::atomic<std::uint32_t> KeyTail{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
std::uint8_t KeyboardFlags = 0;
// DOS 07h: the scan code an extended key still owes the next call.
std::uint8_t PendingScan = 0;
bool ScanPending = false;

std::array<InterruptHandler, 256> Vectors{};

constexpr int OutputTickEvery = 1024;
int OutputCountdown = OutputTickEvery;

void CountOutput()
{
    if (--OutputCountdown == 0) {
        OutputCountdown = OutputTickEvery;
        if (ActiveBackend.output_tick != nullptr)
            ActiveBackend.output_tick();
    }
}

inline void EnterService()
{
    ServiceDepth = ServiceDepth + 1;
}

inline bool SignalsPending()
{
    return PendingBreak.load(std::memory_order_relaxed) != 0 ||
           PendingTerminate.load(std::memory_order_relaxed) != 0;
}

inline void LeaveService()
{
    int depth = ServiceDepth - 1;
    ServiceDepth = depth;
    if (depth == 0 && (PendingBreak.load(std::memory_order_relaxed) != 0 ||
                       PendingTerminate.load(std::memory_order_relaxed) != 0)) [[unlikely]]
        ServePendingSignals();
}

// The display memory of the current mode: B000h for mode 7, B800h otherwise.
std::uint8_t* DisplayBytes()
{
    return Video.mode == 7 ? MonoMemory.data() : ColourMemory.data();
}
std::size_t DisplaySize()
{
    return Video.mode == 7 ? MonoBytes : ColourBytes;
}

int PagesFitting()
{
    return static_cast<int>(DisplaySize() / Video.page_bytes);
}

std::uint8_t* PageBytes(std::uint8_t page)
{
    return DisplayBytes() + static_cast<std::size_t>(page) * Video.page_bytes;
}

std::uint8_t* CellAt(std::uint8_t* page, int row, int col)
{
    return page + (static_cast<std::size_t>(row) * Video.columns + col) * 2;
}

bool IsTextMode(std::uint8_t mode)
{
    return mode <= 3 || mode == 7;
}

std::uint16_t BlankWord(std::uint8_t attribute)
{
    return static_cast<std::uint16_t>((attribute << 8) | ' ');
}

// The cell's two bytes stored as one 16-bit pattern, so the loop stores
// whole vectors of cells.
void FillCells(std::uint8_t* cell, std::size_t count, std::uint16_t word)
{
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(word & 0xFF),
                                            static_cast<std::uint8_t>(word >> 8)};
    std::uint16_t pattern;
    std::memcpy(&pattern, bytes.data(), sizeof pattern);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(cell + 2 * i, &pattern, sizeof pattern);
}

// Rows r1..r2, columns c1..c2 of the active page move by `lines` (up when
// positive); the rows left behind are blank in `attribute`.
void MoveWindow(int r1, int c1, int r2, int c2, int lines, bool up, std::uint8_t attribute)
{
    std::uint8_t* page = ActivePageBytes();
    int height = r2 - r1 + 1;
    int n = (lines == 0 || lines >= height) ? height : lines;
    bool full_width = c1 == 0 && c2 == Video.columns - 1;
    if (up && lines != 0 && r1 == 0 && full_width && ActiveBackend.row_scrolled_off != nullptr) {
        for (int i = 0; i < n; ++i)
            ActiveBackend.row_scrolled_off(CellAt(page, i, 0), Video.columns);
    }
    std::size_t width_bytes = static_cast<std::size_t>(c2 - c1 + 1) * 2;
    if (full_width && height > n) { // whole rows are contiguous: one move
        std::size_t bytes = static_cast<std::size_t>(height - n) * width_bytes;
        std::uint8_t* top = CellAt(page, r1, 0);
        std::uint8_t* shifted = CellAt(page, r1 + n, 0);
        if (up)
            std::memmove(top, shifted, bytes);
        else
            std::memmove(shifted, top, bytes);
    }
    for (int i = 0; i < (full_width ? 0 : height - n); ++i) {
        int to = up ? r1 + i : r2 - i;
        int from = up ? to + n : to - n;
        std::memmove(CellAt(page, to, c1), CellAt(page, from, c1), width_bytes);
    }
    for (int i = 0; i < n; ++i) {
        int row = up ? r2 - i : r1 + i;
        FillCells(CellAt(page, row, c1), width_bytes / 2, BlankWord(attribute));
    }
}

void Scroll(bool up, std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
            CursorPos bottom_right)
{
    int r1 = CursorRow(top_left);
    int c1 = CursorCol(top_left);
    int r2 = std::min<int>(CursorRow(bottom_right), Video.rows - 1);
    int c2 = std::min<int>(CursorCol(bottom_right), Video.columns - 1);
    if (r1 > r2 || c1 > c2)
        return;
    MoveWindow(r1, c1, r2, c2, lines, up, attribute);
}

// One teletype step on the active page; the scroll at the bottom row blanks
// the new row in the attribute found under the cursor, as the BIOS does.
[[gnu::noinline]] void TeletypeStep(std::uint8_t ch)
{
    CursorPos& cursor = Video.cursor[Video.page];
    int row = std::min<int>(CursorRow(cursor), Video.rows - 1);
    int col = std::min<int>(CursorCol(cursor), Video.columns - 1);
    std::uint8_t* page = ActivePageBytes();
    bool line_feed = false;
    switch (ch) {
    case 7:
        Beep();
        return;
    case 8:
        if (col > 0)
            --col;
        break;
    case 10:
        line_feed = true;
        break;
    case 13:
        col = 0;
        break;
    default:
        CellAt(page, row, col)[0] = ch;
        if (++col >= Video.columns) {
            col = 0;
            line_feed = true;
        }
        break;
    }
    if (line_feed) {
        if (row + 1 < Video.rows) {
            ++row;
        } else {
            std::uint8_t attribute = IsTextMode(Video.mode) ? CellAt(page, row, col)[1] : 0;
            MoveWindow(0, 0, Video.rows - 1, Video.columns - 1, 1, true, attribute);
        }
    }
    cursor = MakeCursor(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
}

// The common case inline: a character that does not end its row.
inline void LocalTeletype(std::uint8_t ch)
{
    CursorPos& cursor = Video.cursor[Video.page];
    int row = CursorRow(cursor);
    int col = CursorCol(cursor);
    if (ch > 13 && row < Video.rows && col + 1 < Video.columns) [[likely]] {
        CellAt(ActivePageBytes(), row, col)[0] = ch;
        cursor = static_cast<CursorPos>(cursor + 1);
        return;
    }
    TeletypeStep(ch);
}

void TeletypeHandler(Regs& regs)
{
    LocalTeletype(static_cast<std::uint8_t>(regs.ax & 0xFF));
}
void IretHandler(Regs&) {}
// Without a program's hooks, Ctrl-Break goes on to the DOS Ctrl-C exit,
// which ends the program.
void BreakDefault(Regs&)
{
    Regs regs;
    CallInterrupt(0x23, regs);
}
void CtrlCDefault(Regs&)
{
    Terminate(0);
}

bool PopKey(BufferedKey& key)
{
    for (;;) {
        std::uint32_t head = KeyHead.load(std::memory_order_acquire);
        if (head == KeyTail.load(std::memory_order_acquire))
            return false;
        std::uint32_t word = KeySlot[head % KeySlots].load(std::memory_order_relaxed);
        if (KeyHead.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel)) {
            key.code = static_cast<std::uint16_t>(word & 0xFFFF);
            key.flags = static_cast<std::uint8_t>(word >> 16);
            return true;
        }
    }
}

bool PeekKey(std::uint16_t& code)
{
    std::uint32_t head = KeyHead.load(std::memory_order_acquire);
    if (head == KeyTail.load(std::memory_order_acquire))
        return false;
    code = static_cast<std::uint16_t>(KeySlot[head % KeySlots].load(std::memory_order_relaxed) &
                                      0xFFFF);
    return true;
}

// The modifier bits of the flag byte a key carries: Shift, Ctrl, Alt.
constexpr std::uint8_t KeyModifierBits = 0x0F;

std::uint16_t LocalReadKeyboard()
{
    if (NextKeyReadHook != nullptr) {
        auto hook = NextKeyReadHook;
        NextKeyReadHook = nullptr;
        hook();
    }
    for (;;) {
        BufferedKey key;
        if (PopKey(key) || (!SignalsPending() && ActiveBackend.type_key != nullptr &&
                            ActiveBackend.type_key(key))) {
            KeyboardFlags = static_cast<std::uint8_t>((KeyboardFlags & ~KeyModifierBits) |
                                                      (key.flags & KeyModifierBits));
            return key.code;
        }
        ServePendingSignals();
        if (ActiveBackend.pump_input == nullptr || !ActiveBackend.pump_input(true))
            Terminate(0); // end of input ends the program as EXIT does
    }
}

bool LocalKeyAvailable(std::uint16_t& code)
{
    if (PeekKey(code))
        return true;
    if (InSignalHandler == 0 && ActiveBackend.pump_input != nullptr)
        ActiveBackend.pump_input(false);
    return PeekKey(code);
}

std::uint8_t LocalConsoleInput()
{
    if (ScanPending) {
        ScanPending = false;
        return PendingScan;
    }
    std::uint16_t key = LocalReadKeyboard();
    if ((key & 0xFF) == 0) {
        PendingScan = static_cast<std::uint8_t>(key >> 8);
        ScanPending = true;
        return 0;
    }
    return static_cast<std::uint8_t>(key & 0xFF);
}

void Touched()
{
    if (ActiveBackend.video_touched != nullptr)
        ActiveBackend.video_touched();
}

// Video memory by linear address: B800:0000 and B000:8000 are the same byte.
std::uint8_t* VideoByte(std::uint16_t segment, std::uint16_t offset)
{
    std::uint32_t linear = segment * 16u + offset;
    if (linear >= 0xB8000 && linear < 0xB8000 + ColourBytes)
        return ColourMemory.data() + (linear - 0xB8000);
    if (linear >= 0xB0000 && linear < 0xB0000 + MonoBytes)
        return MonoMemory.data() + (linear - 0xB0000);
    return nullptr;
}

void LocalSetVideoMode(std::uint8_t mode)
{
    Touched();
    bool keep = (mode & 0x80) != 0;
    Video.mode = static_cast<std::uint8_t>(mode & 0x7F);
    ModeGeometry(Video.mode, Video.columns, Video.rows);
    std::size_t cells = static_cast<std::size_t>(Video.columns) * Video.rows * 2;
    Video.page_bytes = static_cast<std::uint16_t>((cells + 0x7FF) & ~std::size_t{0x7FF});
    Video.page = 0;
    Video.cursor.fill(0);
    Video.cursor_shape = Video.mode == 7 ? 0x0B0C : 0x0607;
    if (!keep)
        FillCells(DisplayBytes(), DisplaySize() / 2, IsTextMode(Video.mode) ? BlankWord(0x07) : 0);
}

void LocalWriteCharAttribute(std::uint8_t page, std::uint8_t ch, std::uint8_t attribute,
                             std::uint16_t count)
{
    if (page >= PagesFitting())
        return;
    Touched();
    CursorPos cursor = Video.cursor[page];
    std::size_t first =
        static_cast<std::size_t>(CursorRow(cursor)) * Video.columns + CursorCol(cursor);
    std::size_t cells = static_cast<std::size_t>(Video.columns) * Video.rows;
    if (first >= cells)
        return;
    std::size_t n = std::min<std::size_t>(count, cells - first);
    FillCells(PageBytes(page) + first * 2, n, static_cast<std::uint16_t>((attribute << 8) | ch));
}

std::uint16_t LocalPeekVideo(std::uint16_t segment, std::uint16_t offset)
{
    const std::uint8_t* low = VideoByte(segment, offset);
    const std::uint8_t* high = VideoByte(segment, static_cast<std::uint16_t>(offset + 1));
    if (low == nullptr || high == nullptr || offset == 0xFFFF)
        return 0;
    return static_cast<std::uint16_t>(*low | (*high << 8));
}

void LocalPokeVideo(std::uint16_t segment, std::uint16_t offset, std::uint16_t word)
{
    std::uint8_t* low = VideoByte(segment, offset);
    std::uint8_t* high = VideoByte(segment, static_cast<std::uint16_t>(offset + 1));
    if (low == nullptr || high == nullptr || offset == 0xFFFF)
        return;
    Touched();
    *low = static_cast<std::uint8_t>(word & 0xFF);
    *high = static_cast<std::uint8_t>(word >> 8);
}

std::uint8_t Low(std::uint16_t word)
{
    return static_cast<std::uint8_t>(word & 0xFF);
}
std::uint8_t High(std::uint16_t word)
{
    return static_cast<std::uint8_t>(word >> 8);
}

} // namespace

// ---------------------------------------------------------------------------
// Machine state helpers
// ---------------------------------------------------------------------------

std::uint8_t* ActivePageBytes()
{
    return PageBytes(Video.page);
}

void ModeGeometry(std::uint8_t mode, std::uint8_t& columns, std::uint8_t& rows)
{
    switch (mode) {
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x0D:
    case 0x13:
        columns = 40;
        rows = 25;
        return;
    case 0x11:
    case 0x12:
        columns = 80;
        rows = 30;
        return;
    default:
        columns = 80;
        rows = 25;
        return;
    }
}

void SetTextGeometry(std::uint8_t columns, std::uint8_t rows)
{
    columns = std::max<std::uint8_t>(columns, 1);
    std::size_t max_rows = DisplaySize() / (static_cast<std::size_t>(columns) * 2);
    rows = static_cast<std::uint8_t>(
        std::clamp<std::size_t>(rows, 1, std::min<std::size_t>(max_rows, 255)));
    std::uint8_t* page = ActivePageBytes();
    std::vector<std::uint8_t> old(page,
                                  page + static_cast<std::size_t>(Video.columns) * Video.rows * 2);
    int old_columns = Video.columns;
    int old_rows = Video.rows;
    Video.columns = columns;
    Video.rows = rows;
    std::size_t cells = static_cast<std::size_t>(columns) * rows * 2;
    Video.page_bytes = static_cast<std::uint16_t>(
        std::min<std::size_t>((cells + 0x7FF) & ~std::size_t{0x7FF}, DisplaySize()));
    Video.page = 0;
    page = ActivePageBytes();
    FillCells(page, static_cast<std::size_t>(columns) * rows, BlankWord(0x07));
    int keep_rows = std::min<int>(old_rows, rows);
    int keep_cols = std::min<int>(old_columns, columns);
    for (int r = 0; r < keep_rows; ++r)
        std::memcpy(CellAt(page, r, 0), old.data() + static_cast<std::size_t>(r) * old_columns * 2,
                    static_cast<std::size_t>(keep_cols) * 2);
    for (CursorPos& cursor : Video.cursor)
        cursor = MakeCursor(std::min<std::uint8_t>(CursorRow(cursor), rows - 1),
                            std::min<std::uint8_t>(CursorCol(cursor), columns - 1));
}

bool StoreKey(BufferedKey key)
{
    // Only this thread moves the tail; the slot is published by the tail's
    // release store.
    std::uint32_t tail = KeyTail.load(std::memory_order_relaxed);
    if (tail - KeyHead.load(std::memory_order_acquire) >=
        static_cast<std::uint32_t>(KeyBufferKeys)) {
        Beep();
        return false;
    }
    KeySlot[tail % KeySlots].store(key.code | (static_cast<std::uint32_t>(key.flags) << 16),
                                   std::memory_order_relaxed);
    KeyTail.store(tail + 1, std::memory_order_release);
    return true;
}

int KeyBufferRoom()
{
    return KeyBufferKeys - static_cast<int>(KeyTail.load() - KeyHead.load());
}

void ClearKeyBuffer()
{
    KeyHead.store(KeyTail.load());
}

void InitMachine(const Backend& backend)
{
    ActiveBackend = Backend{}; // the power-on mode set is no program's doing
    Route = nullptr;
    ServiceDepth = 0;
    InSignalHandler = 0;
    PendingBreak = 0;
    PendingTerminate = 0;
    NextKeyReadHook = nullptr;
    KeyHead = 0;
    KeyTail = 0;
    KeyboardFlags = 0;
    ScanPending = false;
    PendingScan = 0;
    Vectors.fill(IretHandler);
    Vectors[0x29] = TeletypeHandler;
    Vectors[0x1B] = BreakDefault;
    Vectors[0x23] = CtrlCDefault;
    Video = VideoModel{};
    MonoMemory.fill(0);
    ColourMemory.fill(0);
    LocalSetVideoMode(3);
    ActiveBackend = backend;
}

// Both run as services: the input they touch is then off limits to signals.
bool WaitForInput(int milliseconds)
{
    EnterService();
    bool more = false;
    if (ActiveBackend.wait_input != nullptr)
        more = ActiveBackend.wait_input(milliseconds);
    else
        more = ActiveBackend.pump_input != nullptr && ActiveBackend.pump_input(true);
    LeaveService();
    return more;
}

void PresentScreen()
{
    EnterService();
    if (ActiveBackend.present != nullptr)
        ActiveBackend.present();
    LeaveService();
}

void ServePendingSignals()
{
    if (PendingTerminate.load(std::memory_order_relaxed) == 0 &&
        PendingBreak.load(std::memory_order_relaxed) == 0)
        return; // the common case: no exchange needed
    if (int code = PendingTerminate.exchange(0); code != 0)
        Terminate(static_cast<std::uint8_t>(code - 1));
    if (PendingBreak.exchange(0) != 0) {
        Regs regs;
        CallInterrupt(0x1B, regs);
    }
}

// ---------------------------------------------------------------------------
// The dispatch point
// ---------------------------------------------------------------------------

void RouteServices(ServiceCall call)
{
    Route = call;
}

void RunService(Service service, Regs& regs)
{
    EnterService();
    switch (service) {
    case Service::ConsoleOutput: {
        Regs out;
        out.ax = Low(regs.dx);
        Vectors[0x29](out);
        CountOutput();
        break;
    }
    case Service::ConsoleInput:
        regs.ax = LocalConsoleInput();
        break;
    case Service::GetVideoMode:
        regs.ax = static_cast<std::uint16_t>((Video.columns << 8) | Video.mode);
        regs.bx = static_cast<std::uint16_t>((Video.page << 8) | Low(regs.bx));
        break;
    case Service::SetVideoMode:
        LocalSetVideoMode(Low(regs.ax));
        break;
    case Service::SetCursorShape:
        Video.cursor_shape = regs.cx;
        break;
    case Service::SetCursorPos:
        if (High(regs.bx) < PageCount)
            Video.cursor[High(regs.bx)] = regs.dx;
        break;
    case Service::GetCursorPos:
        regs.dx = High(regs.bx) < PageCount ? Video.cursor[High(regs.bx)] : 0;
        regs.cx = Video.cursor_shape;
        break;
    case Service::ScrollUp:
    case Service::ScrollDown:
        Touched(); // a BIOS scroll writes video memory (the teletype's own does not count)
        Scroll(service == Service::ScrollUp, Low(regs.ax), High(regs.bx), regs.cx, regs.dx);
        break;
    case Service::WriteCharAttribute:
        LocalWriteCharAttribute(High(regs.bx), Low(regs.ax), Low(regs.bx), regs.cx);
        break;
    case Service::Teletype:
        LocalTeletype(Low(regs.ax));
        CountOutput();
        break;
    case Service::ScreenRows:
        regs.ax = Video.rows;
        break;
    case Service::PeekVideo:
        regs.ax = LocalPeekVideo(regs.bx, regs.dx);
        break;
    case Service::PokeVideo:
        LocalPokeVideo(regs.bx, regs.dx, regs.ax);
        break;
    case Service::ReadKeyboard:
        regs.ax = LocalReadKeyboard();
        break;
    case Service::KeyAvailable:
        regs.cx = LocalKeyAvailable(regs.ax) ? 1 : 0;
        break;
    case Service::GetKeyboardFlags:
        regs.ax = KeyboardFlags;
        break;
    case Service::SetKeyboardFlags:
        KeyboardFlags = Low(regs.ax);
        break;
    case Service::Beep:
        if (ActiveBackend.beep != nullptr)
            ActiveBackend.beep();
        break;
    }
    LeaveService();
}

namespace {

// Every public service below passes here: to the channel when one is routed,
// else to this machine.
void Dispatch(Service service, Regs& regs)
{
    if (Route != nullptr)
        Route(service, regs);
    else
        RunService(service, regs);
}

} // namespace

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

InterruptHandler GetVector(std::uint8_t number)
{
    return Vectors[number];
}
void SetVector(std::uint8_t number, InterruptHandler handler)
{
    Vectors[number] = handler != nullptr ? handler : IretHandler;
}
void CallInterrupt(std::uint8_t number, Regs& regs)
{
    Vectors[number](regs);
}

// ---------------------------------------------------------------------------
// Console, video and keyboard services
// ---------------------------------------------------------------------------

void ConsoleOutput(std::uint8_t ch)
{
    if (Route != nullptr) {
        Regs regs;
        regs.dx = ch;
        Route(Service::ConsoleOutput, regs);
        return;
    }
    // The hot path of all console output: straight to INT 29h, and without
    // a call when it is still the BIOS teletype.
    EnterService();
    if (Vectors[0x29] == TeletypeHandler) {
        LocalTeletype(ch);
    } else {
        Regs regs;
        regs.ax = ch;
        Vectors[0x29](regs);
    }
    CountOutput();
    LeaveService();
}

std::uint8_t ConsoleInput()
{
    if (Route == nullptr) {
        EnterService();
        std::uint8_t ch = LocalConsoleInput();
        LeaveService();
        return ch;
    }
    Regs regs;
    Route(Service::ConsoleInput, regs);
    return Low(regs.ax);
}

VideoState GetVideoMode()
{
    Regs regs;
    Dispatch(Service::GetVideoMode, regs);
    return {Low(regs.ax), High(regs.ax), High(regs.bx)};
}

void SetVideoMode(std::uint8_t mode)
{
    Regs regs;
    regs.ax = mode;
    Dispatch(Service::SetVideoMode, regs);
}

void SetCursorShape(std::uint16_t shape)
{
    Regs regs;
    regs.cx = shape;
    Dispatch(Service::SetCursorShape, regs);
}

// The cursor services below only read or write a word of the model: on this
// process's machine they need none of the service bookkeeping.
void SetCursorPos(std::uint8_t page, CursorPos pos)
{
    if (Route == nullptr) {
        if (page < PageCount)
            Video.cursor[page] = pos;
        return;
    }
    Regs regs;
    regs.bx = static_cast<std::uint16_t>(page << 8);
    regs.dx = pos;
    Dispatch(Service::SetCursorPos, regs);
}

CursorPos GetCursorPos(std::uint8_t page)
{
    if (Route == nullptr)
        return page < PageCount ? Video.cursor[page] : 0;
    Regs regs;
    regs.bx = static_cast<std::uint16_t>(page << 8);
    Dispatch(Service::GetCursorPos, regs);
    return regs.dx;
}

namespace {

void ScrollService(Service service, std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
                   CursorPos bottom_right)
{
    Regs regs;
    regs.ax = lines;
    regs.bx = static_cast<std::uint16_t>(attribute << 8);
    regs.cx = top_left;
    regs.dx = bottom_right;
    Dispatch(service, regs);
}

} // namespace

void ScrollUp(std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
              CursorPos bottom_right)
{
    ScrollService(Service::ScrollUp, lines, attribute, top_left, bottom_right);
}

void ScrollDown(std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
                CursorPos bottom_right)
{
    ScrollService(Service::ScrollDown, lines, attribute, top_left, bottom_right);
}

void WriteCharAttribute(std::uint8_t page, std::uint8_t ch, std::uint8_t attribute,
                        std::uint16_t count)
{
    Regs regs;
    regs.ax = ch;
    regs.bx = static_cast<std::uint16_t>((page << 8) | attribute);
    regs.cx = count;
    Dispatch(Service::WriteCharAttribute, regs);
}

void Teletype(std::uint8_t ch)
{
    Regs regs;
    regs.ax = ch;
    Dispatch(Service::Teletype, regs);
}

std::uint8_t ScreenRows()
{
    Regs regs;
    Dispatch(Service::ScreenRows, regs);
    return Low(regs.ax);
}

std::uint16_t PeekVideo(std::uint16_t segment, std::uint16_t offset)
{
    Regs regs;
    regs.bx = segment;
    regs.dx = offset;
    Dispatch(Service::PeekVideo, regs);
    return regs.ax;
}

void PokeVideo(std::uint16_t segment, std::uint16_t offset, std::uint16_t word)
{
    Regs regs;
    regs.ax = word;
    regs.bx = segment;
    regs.dx = offset;
    Dispatch(Service::PokeVideo, regs);
}

std::uint16_t ReadKeyboard()
{
    Regs regs;
    Dispatch(Service::ReadKeyboard, regs);
    return regs.ax;
}

bool KeyAvailable(std::uint16_t& code)
{
    if (Route == nullptr && InSignalHandler != 0)
        return PeekKey(code); // from a break handler: touch nothing but the buffer
    Regs regs;
    Dispatch(Service::KeyAvailable, regs);
    if (regs.cx != 0)
        code = regs.ax;
    return regs.cx != 0;
}

std::uint8_t GetKeyboardFlags()
{
    Regs regs;
    Dispatch(Service::GetKeyboardFlags, regs);
    return Low(regs.ax);
}

void SetKeyboardFlags(std::uint8_t flags)
{
    Regs regs;
    regs.ax = flags;
    Dispatch(Service::SetKeyboardFlags, regs);
}

void Beep()
{
    Regs regs;
    Dispatch(Service::Beep, regs);
}

// The BIOS data area bytes a program may look at; the ROM is in dos.cpp.
std::uint8_t BiosDataByte(std::uint16_t offset)
{
    switch (offset) {
    case 0x17:
        return KeyboardFlags;
    case 0x49:
        return Video.mode;
    case 0x4A:
        return Video.columns;
    case 0x4C:
        return Low(Video.page_bytes);
    case 0x4D:
        return High(Video.page_bytes);
    case 0x60:
        return Low(Video.cursor_shape);
    case 0x61:
        return High(Video.cursor_shape);
    case 0x62:
        return Video.page;
    case 0x84:
        return static_cast<std::uint8_t>(Video.rows - 1);
    default:
        break;
    }
    if (offset >= 0x50 && offset < 0x60) {
        CursorPos pos = Video.cursor[(offset - 0x50) / 2];
        return (offset & 1) == 0 ? CursorCol(pos) : CursorRow(pos);
    }
    return 0;
}

} // namespace numora::dosio
