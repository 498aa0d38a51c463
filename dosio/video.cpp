// The video device: video memory and modes, the BIOS cursor, scrolling and
// teletype, and the console device's output through INT 29h.
#include "dosio/machine.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace numora::dosio {

VideoModel Video;
std::array<std::uint8_t, ColourBytes> ColourMemory;
std::array<std::uint8_t, MonoBytes> MonoMemory;

namespace {

constexpr int OutputTickEvery = 1024;
int OutputCountdown = OutputTickEvery;

[[gnu::noinline]] void OutputTick()
{
    OutputCountdown = OutputTickEvery;
    if (ActiveBackend.screen.output_tick != nullptr)
        ActiveBackend.screen.output_tick();
}

void CountOutput()
{
    if (--OutputCountdown == 0) [[unlikely]]
        OutputTick();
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

// The active page's rows as a ring: row r of the screen is stored in row
// (r + RingTop) mod rows of the page, so that the teletype's scroll of the
// whole screen blanks one row and moves none. Whatever sees the page as
// bytes (ActivePageBytes, video memory by address, the other operations on
// pages) first puts the rows back in order, so every reader sees the same
// bytes as without the ring.
int RingTop = 0;

// PageBytes(Video.page), kept by the only places that change the mode or
// the page (mode set, geometry, reset), so a character does not recompute it.
std::uint8_t* ActivePage = ColourMemory.data();
// The byte offset in the page of each screen row plus RingTop (0 .. 2 rows - 1),
// kept with ActivePage: the ring's row of a cell is one look-up.
std::array<std::uint32_t, std::size_t{2} * 255> RingRowOffset{};

// The row the teletype wrote to last: its cells and the cursor at its column
// 0. A printable character whose cursor is less than `room` (the row's
// columns but the last) past `start` goes straight to its cell. Forgotten
// (room 0) whenever the ring turns or unwinds and when the page moves.
struct TeletypeRow {
    std::uint8_t* cells = nullptr;
    unsigned start = 0;
    unsigned room = 0;
};
TeletypeRow LastRow;

void RefreshActivePage()
{
    LastRow.room = 0;
    ActivePage = PageBytes(Video.page);
    std::uint32_t row_bytes = static_cast<std::uint32_t>(Video.columns) * 2;
    for (std::uint32_t i = 0; i < Video.rows; ++i)
        RingRowOffset[i] = RingRowOffset[i + Video.rows] = i * row_bytes;
}

void UnwindRing()
{
    if (RingTop == 0)
        return;
    LastRow.room = 0;
    std::uint8_t* page = PageBytes(Video.page);
    std::size_t row_bytes = static_cast<std::size_t>(Video.columns) * 2;
    std::rotate(page, page + static_cast<std::size_t>(RingTop) * row_bytes,
                page + static_cast<std::size_t>(Video.rows) * row_bytes);
    RingTop = 0;
}

// The cell at screen row `row` of the active page, through the ring.
std::uint8_t* ActiveCell(int row, int col)
{
    return ActivePage + RingRowOffset[static_cast<std::size_t>(row) + RingTop] +
           static_cast<std::size_t>(col) * 2;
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

// A row of blank cells in the attribute of the last scroll, copied whole
// onto each row the ring turns (a row has at most 255 cells).
std::array<std::uint8_t, std::size_t{255} * 2> BlankRow;
int BlankRowAttribute = -1;

// The whole screen up by `n` rows (1..rows): the rows that scroll off are
// reported, blanked in `attribute` and become the bottom rows by turning
// the ring.
void TurnRing(int n, std::uint8_t attribute)
{
    if (ActiveBackend.screen.row_scrolled_off != nullptr) {
        for (int i = 0; i < n; ++i)
            ActiveBackend.screen.row_scrolled_off(ActiveCell(i, 0), Video.columns);
    }
    if (BlankRowAttribute != attribute) {
        FillCells(BlankRow.data(), BlankRow.size() / 2, BlankWord(attribute));
        BlankRowAttribute = attribute;
    }
    std::size_t row_bytes = static_cast<std::size_t>(Video.columns) * 2;
    for (int i = 0; i < n; ++i)
        std::memcpy(ActiveCell(i, 0), BlankRow.data(), row_bytes);
    LastRow.room = 0;
    RingTop += n; // both below rows: one subtraction brings it back
    if (RingTop >= Video.rows)
        RingTop -= Video.rows;
}

// Rows r1..r2, columns c1..c2 of the active page move by `lines` (up when
// positive); the rows left behind are blank in `attribute`.
void MoveWindow(int r1, int c1, int r2, int c2, int lines, bool up, std::uint8_t attribute)
{
    int height = r2 - r1 + 1;
    int n = (lines == 0 || lines >= height) ? height : lines;
    bool full_width = c1 == 0 && c2 == Video.columns - 1;
    if (up && lines != 0 && r1 == 0 && r2 == Video.rows - 1 && full_width) {
        TurnRing(n, attribute);
        return;
    }
    std::uint8_t* page = ActivePageBytes();
    if (up && lines != 0 && r1 == 0 && full_width &&
        ActiveBackend.screen.row_scrolled_off != nullptr) {
        for (int i = 0; i < n; ++i)
            ActiveBackend.screen.row_scrolled_off(CellAt(page, i, 0), Video.columns);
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

// The teletype's scroll at the bottom row blanks the new row in the
// attribute found under the cursor, as the BIOS does (a function of its own:
// the rare step out of the teletype's way).
[[gnu::noinline]] void ScrollAtBottom(int row, int col)
{
    std::uint8_t attribute = IsTextMode(Video.mode) ? ActiveCell(row, col)[1] : 0;
    TurnRing(1, attribute); // the whole screen up one row
}

// One teletype step on the active page, inline where the text service takes
// it for every character that is not stored straight into its row.
[[gnu::always_inline]] inline void TeletypeStepInline(std::uint8_t ch)
{
    CursorPos& cursor = Video.cursor[Video.page];
    int row = std::min<int>(CursorRow(cursor), Video.rows - 1);
    int col = std::min<int>(CursorCol(cursor), Video.columns - 1);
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
        ActiveCell(row, col)[0] = ch;
        if (++col >= Video.columns) {
            col = 0;
            line_feed = true;
        }
        break;
    }
    if (line_feed) {
        if (row + 1 < Video.rows)
            ++row;
        else
            ScrollAtBottom(row, col);
    }
    cursor = MakeCursor(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
}

[[gnu::noinline]] void TeletypeStep(std::uint8_t ch)
{
    TeletypeStepInline(ch);
}

// A character that does not end its row, on a row other than LastRow's
// (which it becomes), or a teletype step.
[[gnu::noinline]] void TeletypeOtherRow(std::uint8_t ch)
{
    CursorPos& cursor = Video.cursor[Video.page];
    int row = CursorRow(cursor);
    int col = CursorCol(cursor);
    if (ch > 13 && row < Video.rows && col + 1 < Video.columns) {
        LastRow = {ActiveCell(row, 0), MakeCursor(static_cast<std::uint8_t>(row), 0),
                   static_cast<unsigned>(Video.columns - 1)};
        LastRow.cells[static_cast<std::size_t>(col) * 2] = ch;
        cursor = static_cast<CursorPos>(cursor + 1);
        return;
    }
    TeletypeStep(ch);
}

// The teletype step of a printable character that does not end LastRow,
// which the cursor is on: stored in its cell, the cursor one on. False, doing
// nothing, for any other character.
inline bool TeletypeInLastRow(std::uint8_t ch, CursorPos& cursor)
{
    std::size_t col = cursor - LastRow.start; // large when the cursor is on a row above
    if (ch <= 13 || col >= LastRow.room)
        return false;
    LastRow.cells[2 * col] = ch;
    cursor = static_cast<CursorPos>(cursor + 1);
    return true;
}

// The common case inline: a character that does not end LastRow.
inline void TeletypeChar(std::uint8_t ch)
{
    if (TeletypeInLastRow(ch, Video.cursor[Video.page])) [[likely]]
        return;
    TeletypeOtherRow(ch);
}

// The console output of the characters from `next` on, as LocalConsoleOutput
// would run them one by one while INT 29h is the BIOS teletype: the printable
// ones that do not end their row are stored straight into the row's cells,
// every other one is a TeletypeStep. Stops after the character during which
// a signal came (the service ends there and serves it) and after every
// character that may have called the back end (a scroll, a beep, an output
// tick), so the caller looks at the vector and the route again; returns where
// it stopped.
const std::uint8_t* TeletypeText(const std::uint8_t* next, const std::uint8_t* end)
{
    while (next != end) {
        CursorPos& cursor = Video.cursor[Video.page];
        int row = CursorRow(cursor);
        int col = CursorCol(cursor);
        if (*next <= 13 || row >= Video.rows || col + 1 >= Video.columns) {
            std::uint8_t ch = *next++;
            TeletypeStepInline(ch);
            if (--OutputCountdown == 0) {
                OutputTick();
                return next;
            }
            if ((ch != 13 && ch != 8) || SignalsPending()) // CR and BS call nothing
                return next;
            continue;
        }
        // Up to the row's last column (that character wraps) and the tick.
        std::size_t room = std::min<std::size_t>({static_cast<std::size_t>(Video.columns - 1 - col),
                                                  static_cast<std::size_t>(end - next),
                                                  static_cast<std::size_t>(OutputCountdown)});
        std::uint8_t* cell = ActiveCell(row, col);
        std::size_t n = 0;
        bool signalled = false;
        do {
            cell[2 * n] = next[n];
            ++n;
            signalled = SignalsPending();
        } while (!signalled && n < room && next[n] > 13);
        cursor = static_cast<CursorPos>(cursor + n);
        next += n;
        OutputCountdown -= static_cast<int>(n);
        if (OutputCountdown == 0) {
            OutputTick();
            return next;
        }
        if (signalled)
            return next;
    }
    return next;
}

[[gnu::noinline]] void CallConsoleVector(std::uint8_t ch)
{
    Regs regs;
    regs.ax = ch;
    Vectors[0x29](regs);
}

// One character through INT 29h, then the output tick.
[[gnu::always_inline]] inline void ConsoleCharacter(std::uint8_t ch)
{
    if (Vectors[0x29] == TeletypeHandler) [[likely]]
        TeletypeChar(ch);
    else
        CallConsoleVector(ch);
    CountOutput();
}

// Tells the back end that video memory is written other than by the teletype.
void NoteVideoMemoryWrite()
{
    if (ActiveBackend.screen.video_touched != nullptr)
        ActiveBackend.screen.video_touched();
}

// Video memory by linear address: B800:0000 and B000:8000 are the same byte.
std::uint8_t* VideoByte(std::uint16_t segment, std::uint16_t offset)
{
    UnwindRing();
    std::uint32_t linear = segment * 16u + offset;
    if (linear >= 0xB8000 && linear < 0xB8000 + ColourBytes)
        return ColourMemory.data() + (linear - 0xB8000);
    if (linear >= 0xB0000 && linear < 0xB0000 + MonoBytes)
        return MonoMemory.data() + (linear - 0xB0000);
    return nullptr;
}

} // namespace

void LocalSetVideoMode(std::uint8_t mode)
{
    NoteVideoMemoryWrite();
    UnwindRing();
    bool keep = (mode & 0x80) != 0;
    Video.mode = static_cast<std::uint8_t>(mode & 0x7F);
    ViewFocus = {};
    ModeGeometry(Video.mode, Video.columns, Video.rows);
    std::size_t cells = static_cast<std::size_t>(Video.columns) * Video.rows * 2;
    Video.page_bytes = static_cast<std::uint16_t>((cells + 0x7FF) & ~std::size_t{0x7FF});
    Video.page = 0;
    RefreshActivePage();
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
    NoteVideoMemoryWrite();
    UnwindRing();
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
    NoteVideoMemoryWrite();
    *low = static_cast<std::uint8_t>(word & 0xFF);
    *high = static_cast<std::uint8_t>(word >> 8);
}

void TeletypeHandler(Regs& regs)
{
    TeletypeChar(Low(regs.ax));
}

void ResetVideo()
{
    Video = VideoModel{};
    RingTop = 0;
    OutputCountdown = OutputTickEvery;
    MonoMemory.fill(0);
    ColourMemory.fill(0);
    LocalSetVideoMode(3);
}

std::uint8_t* ActivePageBytes()
{
    UnwindRing();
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
    RefreshActivePage();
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

// ---------------------------------------------------------------------------
// One function per service
// ---------------------------------------------------------------------------

// The hot path of all console output: straight to INT 29h, and without a
// call when it is still the BIOS teletype.
void LocalConsoleOutput(std::uint8_t ch)
{
    ConsoleCharacter(ch);
}

VideoState LocalGetVideoMode()
{
    return {Video.mode, Video.columns, Video.page};
}

void LocalSetCursorShape(std::uint16_t shape)
{
    Video.cursor_shape = shape;
}

void LocalSetCursorPos(std::uint8_t page, CursorPos pos)
{
    if (page < PageCount)
        Video.cursor[page] = pos;
}

CursorPos LocalGetCursorPos(std::uint8_t page)
{
    return page < PageCount ? Video.cursor[page] : 0;
}

std::uint16_t LocalGetCursorShape()
{
    return Video.cursor_shape;
}

void LocalScroll(bool up, std::uint8_t lines, std::uint8_t attribute, CursorPos top_left,
                 CursorPos bottom_right)
{
    NoteVideoMemoryWrite(); // a BIOS scroll writes video memory (the teletype's own does not count)
    Scroll(up, lines, attribute, top_left, bottom_right);
}

void LocalTeletype(std::uint8_t ch)
{
    TeletypeChar(ch);
    CountOutput();
}

std::uint8_t LocalScreenRows()
{
    return Video.rows;
}

void LocalBeep()
{
    if (ActiveBackend.screen.beep != nullptr)
        ActiveBackend.screen.beep();
}

// ---------------------------------------------------------------------------
// The typed services
// ---------------------------------------------------------------------------

namespace {

[[gnu::noinline]] void RouteConsoleOutput(std::uint8_t ch)
{
    Regs regs;
    regs.dx = ch;
    ServiceRoute(Service::ConsoleOutput, regs);
}

} // namespace

void ConsoleOutput(std::uint8_t ch)
{
    if (ServiceRoute != nullptr) [[unlikely]] {
        RouteConsoleOutput(ch);
        return;
    }
    EnterService();
    ConsoleCharacter(ch);
    LeaveService();
}

namespace {

[[gnu::noinline]] CursorPos RouteConsoleOutputCursor(std::uint8_t ch, std::uint8_t page,
                                                     CursorPos& before)
{
    before = GetCursorPos(page);
    RouteConsoleOutput(ch);
    return GetCursorPos(page);
}

// The rest of ConsoleOutput after its entry, then the cursor.
[[gnu::noinline]] CursorPos ConsoleCharacterCursor(std::uint8_t ch, std::uint8_t page,
                                                   CursorPos& before)
{
    before = LocalGetCursorPos(page);
    ConsoleCharacter(ch);
    LeaveService();
    return LocalGetCursorPos(page);
}

[[gnu::noinline]] CursorPos ServeThenCursor(std::uint8_t page)
{
    ServePendingSignals();
    return LocalGetCursorPos(page);
}

} // namespace

// ConsoleOutput between two cursor reads; the common echo (INT 29h the BIOS
// teletype, a character that does not end LastRow, no output tick due) with
// no call. Signals are served before the cursor is read, as by the two
// services.
CursorPos ConsoleOutputCursor(std::uint8_t ch, std::uint8_t page, CursorPos& before)
{
    if (ServiceRoute != nullptr) [[unlikely]]
        return RouteConsoleOutputCursor(ch, page, before);
    EnterService();
    CursorPos& cursor = Video.cursor[Video.page];
    const CursorPos was = cursor;
    if (Vectors[0x29] != TeletypeHandler || OutputCountdown <= 1 || page != Video.page ||
        !TeletypeInLastRow(ch, cursor)) [[unlikely]]
        return ConsoleCharacterCursor(ch, page, before);
    before = was;
    --OutputCountdown;
    if (LeaveServiceHoldingSignals()) [[unlikely]]
        return ServeThenCursor(page);
    return Video.cursor[page];
}

void ConsoleOutputText(std::string_view text)
{
    const auto* next = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = next + text.size();
    while (next != end) {
        if (ServiceRoute != nullptr) {
            ConsoleOutput(*next++);
            continue;
        }
        EnterService();
        if (Vectors[0x29] == TeletypeHandler)
            next = TeletypeText(next, end);
        else
            ConsoleCharacter(*next++);
        LeaveService();
    }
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
    if (ServiceRoute == nullptr) {
        LocalSetCursorPos(page, pos);
        return;
    }
    Regs regs;
    regs.bx = static_cast<std::uint16_t>(page << 8);
    regs.dx = pos;
    ServiceRoute(Service::SetCursorPos, regs);
}

CursorPos GetCursorPos(std::uint8_t page)
{
    if (ServiceRoute == nullptr)
        return LocalGetCursorPos(page);
    Regs regs;
    regs.bx = static_cast<std::uint16_t>(page << 8);
    ServiceRoute(Service::GetCursorPos, regs);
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

void Beep()
{
    Regs regs;
    Dispatch(Service::Beep, regs);
}

} // namespace numora::dosio
