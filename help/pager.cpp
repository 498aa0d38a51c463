// The help pager: video set-up, the bars, the text rows and the key table.
// Only rows 1..23 change after start; Up and Down move the text with the BIOS
// scroll and draw the one new row.
#include "help/help.h"

#include "dosio/dosio.h"

#include <algorithm>

namespace numora::help {

// Shows a help text a screen at a time and follows the keys until Escape. RunPager resets the
// shared variables, sets up the screen, draws the bars once and then loops: DrawText runs only
// while RedrawFlag is set, and ActOnKey answers each key by changing the variables or scrolling.
// HelpLine turns a line number into text and PutRow stores it in video memory, for full redraws
// and single new rows alike. InitHelp has to run before InitVideo, whose monochrome values it
// would otherwise overwrite.
std::uint8_t SavedVideoMode = 3;
std::uint16_t VideoSegment = dosio::ColourSegment;
std::uint8_t TextAttribute = 0x1E;
std::uint8_t BarAttribute = 0x74;
std::uint16_t TopLine = 1;
bool QuitFlag = false;
bool RedrawFlag = true;

namespace {

constexpr std::uint8_t ScreenColumns = 80;
constexpr std::uint8_t FirstTextRow = 1;
constexpr std::uint8_t LastTextRow = 23;
constexpr std::uint8_t KeyBarRow = 24;
// Rows shown and lines turned per page: one line stays in view.
constexpr std::uint16_t TextRows = 23;
constexpr std::uint16_t PageLines = 22;

constexpr std::uint16_t UpKey = 0x4800;
constexpr std::uint16_t DownKey = 0x5000;
constexpr std::uint16_t PgUpKey = 0x4900;
constexpr std::uint16_t PgDnKey = 0x5100;
constexpr std::uint16_t HomeKey = 0x4700;
constexpr std::uint16_t EndKey = 0x4F00;
constexpr std::uint16_t ShiftTabKey = 0x0F00;
// Escape arrives with a character, so KeyCode drops its scan code: 011Bh becomes 001Bh.
constexpr std::uint16_t EscapeKey = 0x001B;

constexpr std::string_view Title = "Numora";
// 18h and 19h are the arrows of code page 437.
constexpr std::string_view KeyBar = "\x18  \x19     pgup  pgdn     home  end     escape to exit";
// An even length centres exactly: 14 blanks on each side fill the 80 columns.
static_assert(KeyBar.size() == 52);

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

// True when the last line is not yet on row 23.
bool MoreBelow(std::uint16_t line_count)
{
    // Row 23 shows line TopLine + 22, so with 40 lines this holds up to TopLine 17. The sum is an
    // int and cannot wrap at 16 bits.
    return TopLine + TextRows <= line_count;
}

// TopLine that puts the last line on row 23, at least 1.
std::uint16_t LastPageTop(std::uint16_t line_count)
{
    // Keeps the subtraction from falling below 1: 40 lines give 18, 23 or fewer give 1.
    if (line_count <= PageLines)
        return 1;
    return static_cast<std::uint16_t>(line_count - PageLines);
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

// Empties the keyboard buffer and keeps the last key, so a held key leaves no backlog: three PgDn
// already queued turn one page.
std::uint16_t GetKey()
{
    std::uint16_t key = KeyCode(dosio::ReadKeyboard());
    std::uint16_t waiting = 0;
    while (dosio::KeyAvailable(waiting))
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

ShortText CentreText(std::string_view text)
{
    ShortText centred(text);
    // An odd length first gets one blank on the right; after that each pass adds one on both
    // sides, so 6 characters get 37 and 37.
    while (centred.length < ScreenColumns) {
        if (centred.length % 2 == 0) {
            ShortText padded(" ");
            padded.Append(centred.View());
            centred = padded;
        }
        centred.Append(' ');
    }
    return centred;
}

void DrawBars()
{
    PutRow(0, CentreText(Title).View(), BarAttribute);
    PutRow(KeyBarRow, CentreText(KeyBar).View(), BarAttribute);
}

void DrawText(std::span<const std::uint8_t> help_text)
{
    for (std::uint8_t row = FirstTextRow; row <= LastTextRow; ++row) {
        // Numbers past the last line give an empty text, so the rows left over are blanked.
        auto n = static_cast<std::uint16_t>(TopLine + row - FirstTextRow);
        PutRow(row, HelpLine(help_text, n).View(), TextAttribute);
    }
    RedrawFlag = false;
}

void ActOnKey(std::span<const std::uint8_t> help_text, std::uint16_t key)
{
    const std::uint16_t line_count = LineCount(help_text);
    switch (key) {
    case UpKey:
        if (TopLine > 1) {
            // Moves first, because the new top row is looked up through TopLine.
            --TopLine;
            ScrollText(false);
            PutRow(FirstTextRow, HelpLine(help_text, TopLine).View(), TextAttribute);
        }
        break;
    case DownKey:
        if (MoreBelow(line_count)) {
            ++TopLine;
            ScrollText(true);
            auto last = static_cast<std::uint16_t>(TopLine + PageLines);
            PutRow(LastTextRow, HelpLine(help_text, last).View(), TextAttribute);
        }
        break;
    case PgUpKey:
        if (TopLine != 1) {
            TopLine = TopLine > PageLines ? static_cast<std::uint16_t>(TopLine - PageLines) : 1;
            RedrawFlag = true;
        }
        break;
    case PgDnKey:
        if (MoreBelow(line_count)) {
            TopLine = static_cast<std::uint16_t>(TopLine + PageLines);
            if (!MoreBelow(line_count))
                TopLine = LastPageTop(line_count);
            RedrawFlag = true;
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
        // Lasts until the next InitHelp; the bars keep their own attribute.
        TextAttribute = 0x0F;
        RedrawFlag = true;
        break;
    case EscapeKey:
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
    DrawBars();
    while (!QuitFlag) {
        if (RedrawFlag)
            DrawText(help_text);
        ActOnKey(help_text, GetKey());
    }
    SetVideoMode(SavedVideoMode);
    return 0;
}

} // namespace numora::help
