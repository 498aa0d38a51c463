// The screen model on a VT host, redrawn by difference (see vt_screen.h).
//
// A full screen taller than the host (25 rows on a host of 24) shows rows
// 0 .. T-2 of the mode on the host's lines 0 .. T-2 and the mode's last row
// (a key bar or status line) on the host's last line; the rows between are
// not shown, and a cursor on one of them waits on line T-2.
//
// Emitted:
//   CSI row;col H     place the cursor          CSI n C   cursor right n
//   CSI 0;3x;4y m     colours of an attribute (9x bright, 5 blink); CSI 0m
//   CSI ?25l/h        hide / show the cursor    BEL       beep
//   CSI J             erase below, after a resize, the rows the program drew on
//   CSI n G           the cursor to column n, while another program copies the
//                     log to the terminal
//   LF on the last row  scrolls a row into the scrollback (inline); CR, CR LF
//                     when the last full-screen picture is printed at the end
//   CSI ?1049h/l      enter / leave the alternate screen; CSI 2J clear it
//   ESC [ params m    a program's colour sequence on DOS handle 1, passed on
//                     as it came; the last ones in force are sent again as
//                     the very last output, so they outlast the program
#include "dosio/vt_screen.h"

#include "dosio/glyphs.h"
#include "dosio/machine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace numora::dosio::vt {

namespace {

bool Attached = false;
bool FullScreen = false;
int TermColumns = 80;
int TermRows = 24;

// What the host shows, cell for cell (attribute * 256 + character); 0xFFFF
// marks a cell the host must be told again.
std::vector<std::uint16_t> Shown;
int ShownColumns = 0;
int ShownRows = 0;
// The host's cursor and colours as last sent; -1 / 0xFFFF: unknown.
int CursorRowOut = -1;
int CursorColOut = -1;
std::uint16_t AttributeOut = 0xFFFF;
int CursorVisibleOut = -1;
// Where the main screen's cursor was left when the alternate screen began.
int InlineCursorCol = 0;
// Inline: the first row of the screen model that the program has drawn on
// (the rows above it are the terminal's own lines from before it started).
int SessionTop = 0;

std::string Out;

// The terminal's character set and colours, chosen at Begin.
glyphs::Charset Charset = glyphs::Charset::Utf8;
bool NoColour = false;
// G0 holds the line-drawing set in what Out ends with; it was ever used.
bool LineDrawingOut = false;
volatile std::sig_atomic_t LineDrawingUsed = 0;

// The terminal: standard output, or the controlling terminal when standard
// output is a pipe or a file.
int OutputFd = STDOUT_FILENO;

void WriteAll(const char* data, std::size_t size)
{
    WriteFully(OutputFd, data, size);
}

// Appends the character of a cell in the terminal's character set.
void AppendGlyph(std::uint8_t ch)
{
    const glyphs::Glyph& glyph = glyphs::GlyphOf(Charset, ch);
    if (glyph.line_drawing != LineDrawingOut) {
        Out += glyph.line_drawing ? "\x1b(0" : "\x1b(B";
        LineDrawingOut = glyph.line_drawing;
        if (glyph.line_drawing)
            LineDrawingUsed = 1;
    }
    Out.append(glyph.bytes.data(), glyph.length);
}

void FlushOut()
{
    if (LineDrawingOut) {
        Out += "\x1b(B";
        LineDrawingOut = false;
    }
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

// How light a PC colour looks: green counts most, then red, then blue; the
// bright colours are lighter than all others.
int Lightness(int colour)
{
    return ((colour & 8) != 0 ? 16 : 0) + ((colour & 2) != 0 ? 6 : 0) +
           ((colour & 4) != 0 ? 3 : 0) + ((colour & 1) != 0 ? 1 : 0);
}

// An attribute without colours: reverse where the background is the lighter
// (bars, frames, a highlight), bold for bright text on black.
void SetMonochromeAttribute(std::uint8_t attribute)
{
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    Out += "\x1b[0";
    if (Lightness(bg) > Lightness(fg))
        Out += ";7";
    else if (bg == 0 && (fg & 8) != 0)
        Out += ";1";
    if ((attribute & 0x80) != 0)
        Out += ";5";
    Out += 'm';
}

void SetAttribute(std::uint8_t attribute)
{
    if (attribute == AttributeOut)
        return;
    AttributeOut = attribute;
    if (NoColour) {
        SetMonochromeAttribute(attribute);
        return;
    }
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

// The view: the model cell on the terminal's top left, and whether the
// mode's last row is pinned to the terminal's last line. ViewFocusCol is the
// column the focus alone asks for (the cursor may have moved the view since).
int ViewRow = 0;
int ViewCol = 0;
bool PinLastRow = false;
int ViewFocusCol = 0;

// The first of `size` terminal lines (or columns) over a model of `model`
// that shows `lo`..`hi` centred, as far as the model's edges allow.
int CentredOrigin(int lo, int hi, int model, int size)
{
    if (model <= size)
        return 0;
    int span = hi - lo + 1;
    int origin = span <= size ? lo - (size - span) / 2 : lo;
    return std::clamp(origin, 0, model - size);
}

// `origin` moved as little as needed for `at` to be among the `size` shown.
int Including(int origin, int at, int model, int size)
{
    if (model <= size)
        return 0;
    if (at < origin)
        origin = at;
    else if (at >= origin + size)
        origin = at - size + 1;
    return std::clamp(origin, 0, model - size);
}

// Places the view for this redraw. A full screen larger than the terminal
// shows the rectangle a program keeps in view (KeepInView) centred, and the
// cursor while it is shown; without one, its top left, with its last row (a
// key bar, a status line) on the terminal's last line and the rows between
// not shown. A view that moves has every cell sent again.
void PlaceView()
{
    int row = 0;
    int col = 0;
    bool pin = false;
    int focus_col = 0;
    if (FullScreen && ViewFocus.set) {
        row = CentredOrigin(CursorRow(ViewFocus.top_left), CursorRow(ViewFocus.bottom_right),
                            Video.rows, TermRows);
        col = CentredOrigin(CursorCol(ViewFocus.top_left), CursorCol(ViewFocus.bottom_right),
                            Video.columns, TermColumns);
        focus_col = col;
        if ((Video.cursor_shape & 0x2000) == 0) {
            CursorPos cursor = Video.cursor[Video.page];
            row = Including(row, CursorRow(cursor), Video.rows, TermRows);
            col = Including(col, CursorCol(cursor), Video.columns, TermColumns);
        }
    } else if (FullScreen) {
        pin = Video.rows > TermRows;
    }
    ViewFocusCol = focus_col;
    if (row == ViewRow && col == ViewCol && pin == PinLastRow)
        return;
    ViewRow = row;
    ViewCol = col;
    PinLastRow = pin;
    std::fill(Shown.begin(), Shown.end(), 0xFFFF);
}

// The terminal row that shows row `row` of the screen model, -1 for none.
int TermRowOf(int row)
{
    if (PinLastRow) {
        if (row == Video.rows - 1)
            return TermRows - 1;
        return row < TermRows - 1 ? row : -1;
    }
    int term_row = row - ViewRow;
    return term_row >= 0 && term_row < TermRows ? term_row : -1;
}

// A short run of unchanged cells before column `col` of model row `row`
// (terminal row `term_row`) in the current colours costs less written again
// than skipped with a cursor move.
void FillGap(const std::uint8_t* page, int row, int term_row, int col)
{
    int gap = col - ViewCol - CursorColOut;
    if (term_row != CursorRowOut || CursorColOut < 0 || gap <= 0 || gap > 3)
        return;
    int from = CursorColOut + ViewCol;
    for (int c = from; c < col; ++c) {
        std::uint16_t cell = ModelCell(page, row, c);
        if ((cell >> 8) != AttributeOut ||
            glyphs::GlyphOf(Charset, static_cast<std::uint8_t>(cell & 0xFF)).length != 1)
            return;
    }
    for (int c = from; c < col; ++c)
        AppendGlyph(static_cast<std::uint8_t>(ModelCell(page, row, c) & 0xFF));
    CursorColOut = col - ViewCol;
}

} // namespace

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
    PlaceView();
    const std::uint8_t* page = ActivePageBytes();
    int columns = std::min<int>(Video.columns, ViewCol + TermColumns);
    for (int r = 0; r < Video.rows; ++r) {
        int term_row = TermRowOf(r);
        if (term_row < 0)
            continue;
        for (int c = ViewCol; c < columns; ++c) {
            std::uint16_t cell = ModelCell(page, r, c);
            std::uint16_t& shown = Shown[static_cast<std::size_t>(r) * ShownColumns + c];
            if (cell == shown)
                continue;
            FillGap(page, r, term_row, c);
            MoveTo(term_row, c - ViewCol);
            SetAttribute(static_cast<std::uint8_t>(cell >> 8));
            AppendGlyph(static_cast<std::uint8_t>(cell & 0xFF));
            shown = cell;
            // Past the last column the terminal holds a pending wrap.
            CursorColOut = c - ViewCol + 1 < TermColumns ? c - ViewCol + 1 : -1;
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
    MoveTo(cursor_row, std::clamp<int>(CursorCol(cursor) - ViewCol, 0, TermColumns - 1));
    FlushOut();
}

namespace {

// The inline screen model: the terminal's size, as far as video memory holds.
void InlineGeometry()
{
    int rows = std::clamp(TermRows, 1, 255);
    int columns = std::clamp(TermColumns, 1, 255);
    columns = std::min<int>(columns, static_cast<int>(ColourBytes / 2) / rows);
    SetTextGeometry(static_cast<std::uint8_t>(columns), static_cast<std::uint8_t>(rows));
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
    SessionTop = std::clamp(SessionTop + shift, 0, Video.rows - 1);
}

// Inline: the terminal may have moved its lines (a resize scrolls or pulls
// back the scrollback, rewraps long lines; a stopped program's shell wrote
// below them), so its cursor is asked for and the screen model moved to
// match: what follows goes where the terminal's cursor is. The rows the
// program drew on are erased and drawn anew from the model, so that nothing
// drawn while the terminal changed its size under the output stays where
// it landed.
void InlineResize(bool (*learn_cursor)(int& row, int& col))
{
    FlushOut();
    int known_row = CursorRowOut >= 0 ? CursorRowOut : CursorRow(Video.cursor[Video.page]);
    int row = 0;
    int col = 0;
    bool learned = learn_cursor(row, col);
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
    int first = std::min<int>({SessionTop, CursorRowOut, CursorRow(Video.cursor[Video.page])});
    // Erased in the terminal's own colours: blank cells need no drawing.
    SetAttribute(0x07);
    MoveTo(first, 0);
    Out += "\x1b[J";
    std::fill(Shown.begin() + static_cast<std::ptrdiff_t>(first) * ShownColumns, Shown.end(),
              0x0720);
}

} // namespace

bool MarkCursor(int& row, int& col)
{
    if (!Attached || FullScreen || CursorRowOut < 0 || CursorColOut < 0)
        return false;
    FlushOut();
    row = CursorRowOut;
    col = CursorColOut + 1 < TermColumns ? CursorColOut + 1 : CursorColOut - 1;
    Out += "\x1b[";
    AppendNumber(static_cast<unsigned>(col + 1));
    Out += 'G';
    FlushOut();
    CursorRowOut = CursorColOut = -1; // the next picture places it anew
    return col >= 0;
}

void WrittenOver(int first_row, int scrolled)
{
    if (!Attached || FullScreen)
        return;
    FlushOut();
    if (scrolled > 0)
        ShiftInlineRows(-scrolled);
    int first = std::clamp(first_row - scrolled, 0, ShownRows - 1);
    SetAttribute(0x07);
    CursorRowOut = CursorColOut = -1;
    MoveTo(first, 0);
    Out += "\x1b[J";
    std::fill(Shown.begin() + static_cast<std::ptrdiff_t>(first) * ShownColumns, Shown.end(),
              0x0720);
    Render();
}

void Resize(int columns, int rows, bool (*learn_cursor)(int& row, int& col))
{
    TermColumns = columns;
    TermRows = rows;
    if (FullScreen) {
        Out += "\x1b[0m\x1b[2J";
        AttributeOut = 0xFFFF;
        CursorRowOut = CursorColOut = -1;
        ReshapeShown(true);
    } else {
        InlineResize(learn_cursor);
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
    SessionTop = std::max(0, SessionTop - 1);
    std::move(Shown.begin() + ShownColumns, Shown.end(), Shown.begin());
    std::fill(Shown.end() - ShownColumns, Shown.end(), 0x0720);
}

namespace {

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

} // namespace

// During long output or drawing, the terminal is brought up to date every
// RedrawEveryMs; otherwise it is redrawn when the program waits for a key.
constexpr long RedrawEveryMs = 40;
timespec LastRender{};

bool RedrawDue(timespec& last)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed_ms = (now.tv_sec - last.tv_sec) * 1000 + (now.tv_nsec - last.tv_nsec) / 1000000;
    if (elapsed_ms < RedrawEveryMs)
        return false;
    last = now;
    return true;
}

int PokeCountdown = 1024;

void OutputTick()
{
    if (RedrawDue(LastRender))
        Render();
}

void VideoTouched()
{
    EnterFullScreen();
    if (--PokeCountdown == 0) {
        PokeCountdown = 1024;
        OutputTick();
    }
}

void Beep()
{
    Out += '\a';
}

namespace {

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

} // namespace

void WriteHandleOne(std::span<const std::uint8_t> bytes)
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

namespace {

// The host's size for GetViewSize.
void ViewSizeOfTerminal(int& columns, int& rows)
{
    columns = TermColumns;
    rows = TermRows;
}

} // namespace

void SetScreenParts(Backend& backend)
{
    backend.screen.view_size = ViewSizeOfTerminal;
    backend.screen.row_scrolled_off = RowScrolledOff;
    backend.screen.video_touched = VideoTouched;
    backend.screen.output_tick = OutputTick;
    backend.screen.present = Render;
    backend.screen.beep = Beep;
    backend.handles.write_standard_output = WriteHandleOne;
}

namespace {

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
// lines (the columns of the view its focus asked for), with the cursor where the program left it
// when that is below the picture, otherwise on the line after it.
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
        int columns = std::min(VisibleEnd(page, r), ViewFocusCol + TermColumns);
        for (int c = ViewFocusCol; c < columns; ++c) {
            std::uint16_t cell = ModelCell(page, r, c);
            bool blank = (cell & 0xFF) == ' ' || (cell & 0xFF) == 0;
            // Blanks on black take the terminal's own background.
            SetAttribute(blank && (cell & 0x7000) == 0 ? 0x07
                                                       : static_cast<std::uint8_t>(cell >> 8));
            AppendGlyph(static_cast<std::uint8_t>(cell & 0xFF));
        }
        Out += "\x1b[0m";
        AttributeOut = 0xFFFF;
        if (r < last)
            Out += "\r\n";
    }
    Out += '\r';
    int col = std::max(0, CursorCol(Video.cursor[Video.page]) - ViewFocusCol);
    if (cursor_row < last) // a cursor inside the picture: the shell goes on below it
        Out += '\n';
    else if (col > 0) {
        Out += "\x1b[";
        AppendNumber(static_cast<unsigned>(col));
        Out += 'C';
    }
}

} // namespace

void SetOutput(int fd)
{
    OutputFd = fd;
}

void Begin(int columns, int rows, int cursor_row, int cursor_col)
{
    Attached = true;
    FullScreen = false;
    TermColumns = columns;
    TermRows = rows;
    HandleOne = HandleOneState::Text;
    HandleOneHeld.clear();
    ExitColoursSize = 0;
    Out.clear();
    Out.reserve(1 << 16);
    Charset = glyphs::HostCharset();
    NoColour = std::getenv("NO_COLOR") != nullptr;
    LineDrawingOut = false;
    LineDrawingUsed = 0;
    AttributeOut = 0xFFFF;
    CursorVisibleOut = -1;
    ViewRow = ViewCol = ViewFocusCol = 0;
    PinLastRow = false;
    InlineGeometry();
    ReshapeShown(false);
    Video.cursor[0] =
        MakeCursor(static_cast<std::uint8_t>(std::clamp(cursor_row, 0, Video.rows - 1)),
                   static_cast<std::uint8_t>(std::clamp(cursor_col, 0, Video.columns - 1)));
    SessionTop = CursorRow(Video.cursor[0]);
    CursorRowOut = Video.cursor[0] >> 8;
    CursorColOut = Video.cursor[0] & 0xFF;
}

void End()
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
    Attached = false;
}

bool FullScreenShown()
{
    return FullScreen;
}

void WriteLeave()
{
    if (FullScreen) {
        constexpr char Leave[] = "\x1b[?1049l";
        WriteAll(Leave, sizeof Leave - 1);
    }
    if (LineDrawingUsed != 0) { // a write cut short may have left G0 in line drawing
        constexpr char Ascii[] = "\x1b(B";
        WriteAll(Ascii, sizeof Ascii - 1);
    }
}

void WriteExitColours()
{
    WriteAll(ExitColours.data(), ExitColoursSize);
}

} // namespace numora::dosio::vt
