// The help pager: video set-up, the bars, the text rows and the key table.
// Only the text rows change after start (and the key bar while a search is
// typed or reports); Up and Down move the text with the BIOS scroll and draw
// the one new row. On a host smaller than the screen the text rows are those
// it shows, and Left and Right move the text sideways under the bars.
#include "help/help.h"

#include "dosio/dosio.h"

#include <algorithm>

namespace numora::help {

std::uint8_t SavedVideoMode = 3;
std::uint16_t VideoSegment = dosio::ColourSegment;
std::uint8_t TextAttribute = 0x1E;
std::uint8_t BarAttribute = 0x74;
std::uint16_t TopLine = 1;
bool QuitFlag = false;
bool RedrawFlag = true;
std::uint8_t LastTextRow = 23;
std::uint8_t ViewColumns = 80;
std::uint16_t LeftColumn = 0;
ShortText SearchText;
std::uint16_t HitLine = 0;
std::uint8_t HitColumn = 0;

namespace {

constexpr std::uint8_t ScreenColumns = 80;
constexpr std::uint8_t FirstTextRow = 1;
constexpr std::uint8_t KeyBarRow = 24;
// The attribute of a search hit: black on light grey, as on a mono screen.
constexpr std::uint8_t HitAttribute = 0x70;
// The longest search text.
constexpr std::uint8_t SearchTextLimit = 60;

constexpr std::uint16_t UpKey = 0x4800;
constexpr std::uint16_t DownKey = 0x5000;
constexpr std::uint16_t PgUpKey = 0x4900;
constexpr std::uint16_t PgDnKey = 0x5100;
constexpr std::uint16_t HomeKey = 0x4700;
constexpr std::uint16_t EndKey = 0x4F00;
constexpr std::uint16_t ShiftTabKey = 0x0F00;
constexpr std::uint16_t EscapeKey = 0x001B;
constexpr std::uint16_t LeftKey = 0x4B00;
constexpr std::uint16_t RightKey = 0x4D00;
constexpr std::uint16_t SpaceKey = 0x0020;
constexpr std::uint16_t QuitKey = 0x0071;    // q
constexpr std::uint16_t CtrlCKey = 0x0003;   // Ctrl-C as a key (a stream's 03h)
constexpr std::uint16_t SearchKey = 0x002F;  // /
constexpr std::uint16_t NextHitKey = 0x006E; // n
constexpr std::uint8_t ReturnChar = 0x0D;
constexpr std::uint8_t BackspaceChar = 0x08;
constexpr std::uint8_t EscapeChar = 0x1B;
constexpr std::uint8_t CtrlCChar = 0x03;

constexpr std::string_view Title = "Numora";
// 18h and 19h are the arrows of code page 437.
constexpr std::string_view KeyBar = "\x18  \x19     pgup  pgdn     home  end     escape to exit";
static_assert(KeyBar.size() == 52);
// The key bar of a host narrower than the full one.
constexpr std::string_view ShortKeyBar = "\x18\x19 pgup pgdn \x1b\x1a /find q=quit";

constexpr std::uint8_t BreakVector = 0x1B;

// Ctrl-Break (Ctrl-C) leaves as Escape does: the video mode found at start is
// set again, so no pager screen is left behind, then the break goes on to the
// handler found (the run time's ends the program).
dosio::InterruptHandler PreviousBreak = nullptr;
bool MessageShown = false; // the key bar reports; the next key brings it back

void PagerBreak(dosio::Regs& regs)
{
    SetVideoMode(SavedVideoMode);
    if (PreviousBreak != nullptr)
        PreviousBreak(regs);
}

// Low byte first. The caller makes sure that offset + 1 lies inside the span.
std::uint16_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// A key as the key table sees it: the character alone, or scan * 256.
std::uint16_t KeyCode(std::uint16_t ax)
{
    if ((ax & 0xFF) != 0)
        return static_cast<std::uint16_t>(ax & 0xFF);
    return ax;
}

// Rows of text shown, and lines turned per page: one line stays in view.
std::uint16_t TextRows()
{
    return LastTextRow;
}
std::uint16_t PageLines()
{
    return static_cast<std::uint16_t>(std::max(1, LastTextRow - 1));
}

// True when the last line is not yet on the last text row.
bool MoreBelow(std::uint16_t line_count)
{
    return TopLine + TextRows() <= line_count;
}

// TopLine that puts the last line on the last text row, at least 1.
std::uint16_t LastPageTop(std::uint16_t line_count)
{
    if (line_count <= TextRows())
        return 1;
    return static_cast<std::uint16_t>(line_count - TextRows() + 1);
}

// The widest line shown, margin included.
std::uint16_t TextWidth(std::span<const std::uint8_t> help_text)
{
    std::size_t widest = 0;
    const std::uint16_t count = LineCount(help_text);
    for (std::uint16_t n = 1; n <= count; ++n)
        widest = std::max<std::size_t>(widest, HelpLine(help_text, n).length);
    return static_cast<std::uint16_t>(widest);
}

// LeftColumn that shows the end of the widest line on the last column.
std::uint16_t LastLeftColumn(std::span<const std::uint8_t> help_text)
{
    const std::uint16_t width = TextWidth(help_text);
    return width > ViewColumns ? static_cast<std::uint16_t>(width - ViewColumns) : 0;
}

char Folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Brings the text to the current hit: its line on the page (at the top when
// it was not shown) and its characters within the columns shown.
void ShowHit(std::span<const std::uint8_t> help_text)
{
    const std::uint16_t line_count = LineCount(help_text);
    if (HitLine < TopLine || HitLine >= TopLine + TextRows())
        TopLine = std::min(HitLine, LastPageTop(line_count));
    const int end = HitColumn + SearchText.length;
    if (HitColumn < LeftColumn || end > LeftColumn + ViewColumns) {
        int left = std::clamp<int>(end - ViewColumns, 0, LastLeftColumn(help_text));
        LeftColumn = static_cast<std::uint16_t>(std::min<int>(left, HitColumn));
    }
    RedrawFlag = true;
}

// Puts `text` on the key bar, centred, until the next key.
void ShowMessage(std::string_view text)
{
    PutRow(KeyBarRow, CentreText(text, ViewColumns).View(), BarAttribute);
    MessageShown = true;
}

// Looks for SearchText from line `line`, column `col` on; shows the hit or
// says there is none.
void SearchFrom(std::span<const std::uint8_t> help_text, std::uint16_t line, std::uint8_t col)
{
    if (FindText(help_text, SearchText.View(), line, col)) {
        HitLine = line;
        HitColumn = col;
        ShowHit(help_text);
        return;
    }
    ShortText message("not found: ");
    message.Append(SearchText.View());
    ShowMessage(message.View());
}

// Reads the search text on the key bar: characters, Backspace, Return to
// search (on nothing: for the last text again), Escape (or Backspace on
// nothing) to give up; Ctrl-C leaves the pager. Keys are read one by one,
// none dropped. True when there is a text to search for.
bool ReadSearchText()
{
    ShortText typed;
    const int limit = std::clamp<int>(ViewColumns - 2, 1, SearchTextLimit);
    dosio::SetCursorShape(SavedVideoMode == 7 ? 0x0B0C : 0x0607);
    for (;;) {
        ShortText shown("/");
        shown.Append(typed.View());
        PutRow(KeyBarRow, shown.View(), BarAttribute);
        dosio::SetCursorPos(0, dosio::MakeCursor(KeyBarRow, shown.length));
        const auto ch = static_cast<std::uint8_t>(dosio::ReadKeyboard() & 0xFF);
        if (ch == ReturnChar) {
            if (!typed.Empty()) { // a new text: the old hit goes
                SearchText = typed;
                HitLine = 0;
                RedrawFlag = true;
            }
            break;
        }
        if (ch == EscapeChar || ch == CtrlCChar || (ch == BackspaceChar && typed.Empty())) {
            QuitFlag = ch == CtrlCChar;
            dosio::SetCursorShape(0x2000);
            DrawKeyBar();
            return false;
        }
        if (ch == BackspaceChar)
            --typed.length;
        else if (ch >= 0x20 && ch != 0x7F && typed.length < limit)
            typed.Append(static_cast<char>(ch));
    }
    dosio::SetCursorShape(0x2000);
    DrawKeyBar();
    return !SearchText.Empty();
}

} // namespace

void InitHelp()
{
    SavedVideoMode = 3;
    VideoSegment = dosio::ColourSegment;
    TextAttribute = 0x1E;
    BarAttribute = 0x74;
    TopLine = 1;
    QuitFlag = false;
    RedrawFlag = true;
    LastTextRow = 23;
    ViewColumns = ScreenColumns;
    LeftColumn = 0;
    SearchText.Clear();
    HitLine = 0;
    HitColumn = 0;
    MessageShown = false;
}

bool FitView()
{
    const dosio::ViewSize view = dosio::GetViewSize();
    const auto last_row = static_cast<std::uint8_t>(std::clamp<int>(view.rows - 2, 1, 23));
    const auto columns = static_cast<std::uint8_t>(std::clamp<int>(view.columns, 1, ScreenColumns));
    if (last_row == LastTextRow && columns == ViewColumns)
        return false;
    LastTextRow = last_row;
    ViewColumns = columns;
    return true;
}

void SetVideoMode(std::uint8_t mode)
{
    dosio::SetVideoMode(mode);
}

void InitVideo()
{
    SavedVideoMode = dosio::GetVideoMode().mode;
    if (SavedVideoMode == 7) {
        VideoSegment = dosio::MonoSegment;
        TextAttribute = 0x07;
        BarAttribute = 0x70;
    } else {
        VideoSegment = dosio::ColourSegment;
        // Modes 0 and 1 become 2 and 3, their 80-column counterparts; 2 and 3 are left alone.
        if (SavedVideoMode <= 1)
            SetVideoMode(static_cast<std::uint8_t>(SavedVideoMode + 2));
        else if (SavedVideoMode > 3)
            SetVideoMode(3);
    }
    // Comes after the mode change, since a BIOS mode set gives the cursor its default shape again.
    dosio::SetCursorShape(0x2000);
}

std::uint16_t GetKey()
{
    std::uint16_t key = KeyCode(dosio::ReadKeyboard());
    std::uint16_t waiting = 0;
    // The keys after a / are the text it searches for: they stay.
    while (key != SearchKey && dosio::KeyAvailable(waiting))
        key = KeyCode(dosio::ReadKeyboard());
    return key;
}

// Text beyond 80 characters is cut, and a shorter one is filled up with blanks, which wipes what
// the row showed before.
void PutRow(std::uint8_t row, std::string_view text, std::uint8_t attribute)
{
    const auto base = static_cast<std::uint16_t>(row * ScreenColumns * 2);
    for (std::uint8_t col = 0; col < ScreenColumns; ++col) {
        std::uint8_t ch = col < text.size() ? static_cast<std::uint8_t>(text[col]) : ' ';
        auto word = static_cast<std::uint16_t>((attribute << 8) | ch);
        dosio::PokeVideo(VideoSegment, static_cast<std::uint16_t>(base + col * 2), word);
    }
}

// The row that opens up is blank until the caller draws it. Rows 0 and 24 lie outside the corners,
// so the bars stay put.
void ScrollText(bool up)
{
    const dosio::CursorPos top_left = dosio::MakeCursor(FirstTextRow, 0);
    const dosio::CursorPos bottom_right = dosio::MakeCursor(LastTextRow, ScreenColumns - 1);
    if (up)
        dosio::ScrollUp(1, TextAttribute, top_left, bottom_right);
    else
        dosio::ScrollDown(1, TextAttribute, top_left, bottom_right);
}

std::uint16_t LineCount(std::span<const std::uint8_t> help_text)
{
    if (help_text.size() < 4)
        return 0;
    return ReadWord(help_text, 2);
}

ShortText HelpLine(std::span<const std::uint8_t> help_text, std::uint16_t n)
{
    ShortText line;
    if (n == 0 || n > LineCount(help_text))
        return line;
    const std::size_t entry = 2 + 2 * static_cast<std::size_t>(n);
    if (entry + 2 > help_text.size())
        return line;
    const std::size_t offset = ReadWord(help_text, entry);
    if (offset >= help_text.size())
        return line;
    // A length byte that reaches past the end of the data is cut to the bytes left.
    const std::size_t length =
        std::min<std::size_t>(help_text[offset], help_text.size() - offset - 1);
    for (std::uint8_t i = 0; i < help_text[0]; ++i)
        line.Append(' ');
    line.Append(
        std::string_view(reinterpret_cast<const char*>(help_text.data() + offset + 1), length));
    return line;
}

ShortText CentreText(std::string_view text, std::uint8_t width)
{
    ShortText centred(text);
    while (centred.length < width) {
        if (centred.length % 2 == 0) {
            ShortText padded(" ");
            padded.Append(centred.View());
            centred = padded;
        }
        centred.Append(' ');
    }
    return centred;
}

void DrawKeyBar()
{
    std::string_view bar = ViewColumns >= KeyBar.size() ? KeyBar : ShortKeyBar;
    PutRow(KeyBarRow, CentreText(bar, ViewColumns).View(), BarAttribute);
    MessageShown = false;
}

void DrawBars()
{
    PutRow(0, CentreText(Title, ViewColumns).View(), BarAttribute);
    DrawKeyBar();
}

void PutTextRow(std::span<const std::uint8_t> help_text, std::uint8_t row, std::uint16_t n)
{
    const ShortText line = HelpLine(help_text, n);
    const std::string_view text = line.View();
    PutRow(row, LeftColumn < text.size() ? text.substr(LeftColumn) : std::string_view(),
           TextAttribute);
    if (n != HitLine || SearchText.Empty())
        return;
    const auto base = static_cast<std::uint16_t>(row * ScreenColumns * 2);
    for (int k = HitColumn; k < HitColumn + SearchText.length && k < line.length; ++k) {
        const int col = k - LeftColumn;
        if (col < 0 || col >= ScreenColumns)
            continue;
        auto word = static_cast<std::uint16_t>((HitAttribute << 8) |
                                               static_cast<std::uint8_t>(line[k + 1]));
        dosio::PokeVideo(VideoSegment, static_cast<std::uint16_t>(base + col * 2), word);
    }
}

void DrawText(std::span<const std::uint8_t> help_text)
{
    for (std::uint8_t row = FirstTextRow; row <= LastTextRow; ++row)
        PutTextRow(help_text, row, static_cast<std::uint16_t>(TopLine + row - FirstTextRow));
    RedrawFlag = false;
}

bool FindText(std::span<const std::uint8_t> help_text, std::string_view text, std::uint16_t& line,
              std::uint8_t& col)
{
    if (text.empty())
        return false;
    const std::uint16_t count = LineCount(help_text);
    std::size_t from = col;
    for (std::uint16_t n = std::max<std::uint16_t>(line, 1); n <= count && n != 0; ++n) {
        const ShortText shown = HelpLine(help_text, n);
        const std::string_view chars = shown.View();
        for (std::size_t at = from; at + text.size() <= chars.size(); ++at) {
            std::size_t k = 0;
            while (k < text.size() && Folded(chars[at + k]) == Folded(text[k]))
                ++k;
            if (k == text.size()) {
                line = n;
                col = static_cast<std::uint8_t>(at);
                return true;
            }
        }
        from = 0;
    }
    return false;
}

void ActOnKey(std::span<const std::uint8_t> help_text, std::uint16_t key)
{
    const std::uint16_t line_count = LineCount(help_text);
    if (MessageShown)
        DrawKeyBar();
    switch (key) {
    case UpKey:
        if (TopLine > 1) {
            --TopLine;
            ScrollText(false);
            PutTextRow(help_text, FirstTextRow, TopLine);
        }
        break;
    case DownKey:
        if (MoreBelow(line_count)) {
            ++TopLine;
            ScrollText(true);
            PutTextRow(help_text, LastTextRow,
                       static_cast<std::uint16_t>(TopLine + TextRows() - 1));
        }
        break;
    case PgUpKey:
        if (TopLine != 1) {
            TopLine = TopLine > PageLines() ? static_cast<std::uint16_t>(TopLine - PageLines()) : 1;
            RedrawFlag = true;
        }
        break;
    case PgDnKey:
    case SpaceKey:
        if (MoreBelow(line_count)) {
            TopLine = static_cast<std::uint16_t>(TopLine + PageLines());
            if (!MoreBelow(line_count))
                TopLine = LastPageTop(line_count);
            RedrawFlag = true;
        }
        break;
    case LeftKey:
        if (LeftColumn > 0) {
            LeftColumn =
                static_cast<std::uint16_t>(std::max(0, LeftColumn - std::max(1, ViewColumns / 2)));
            RedrawFlag = true;
        }
        break;
    case RightKey: {
        const std::uint16_t last = LastLeftColumn(help_text);
        if (LeftColumn < last) {
            LeftColumn = static_cast<std::uint16_t>(
                std::min<int>(last, LeftColumn + std::max(1, ViewColumns / 2)));
            RedrawFlag = true;
        }
        break;
    }
    case SearchKey:
        if (ReadSearchText())
            SearchFrom(help_text, TopLine, 0);
        break;
    case NextHitKey:
        if (!SearchText.Empty()) {
            if (HitLine == 0)
                SearchFrom(help_text, TopLine, 0);
            else if (HitColumn < 255)
                SearchFrom(help_text, HitLine, static_cast<std::uint8_t>(HitColumn + 1));
        }
        break;
    case HomeKey:
        if (TopLine != 1) {
            TopLine = 1;
            RedrawFlag = true;
        }
        break;
    case EndKey:
        if (MoreBelow(line_count)) {
            TopLine = LastPageTop(line_count);
            RedrawFlag = true;
        }
        break;
    case ShiftTabKey:
        TextAttribute = 0x0F;
        RedrawFlag = true;
        break;
    case EscapeKey:
    case QuitKey:
    case CtrlCKey:
        QuitFlag = true;
        break;
    default:
        break;
    }
}

int RunPager(std::span<const std::uint8_t> help_text)
{
    InitHelp();
    InitVideo();
    PreviousBreak = dosio::GetVector(BreakVector);
    dosio::SetVector(BreakVector, PagerBreak);
    FitView();
    DrawBars();
    while (!QuitFlag) {
        if (FitView()) { // the host was resized: the page is laid out again
            TopLine = std::min(TopLine, LastPageTop(LineCount(help_text)));
            LeftColumn = std::min(LeftColumn, LastLeftColumn(help_text));
            DrawBars();
            RedrawFlag = true;
        }
        if (RedrawFlag)
            DrawText(help_text);
        ActOnKey(help_text, GetKey());
    }
    dosio::SetVector(BreakVector, PreviousBreak);
    SetVideoMode(SavedVideoMode);
    return 0;
}

} // namespace numora::help
