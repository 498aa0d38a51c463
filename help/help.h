// numhelp: the full-screen pager over the calculator's built-in manual. The
// screen is written straight into text video memory; the BIOS serves the
// video mode, the cursor shape, one-line scrolls and the keyboard, and the
// host tells how much of the screen it shows (a small terminal): the text
// rows are those it shows, and a narrow one scrolls the text sideways.
#pragma once

#include "base/short_text.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace numora::help {

// The built-in manual: margin byte, 0, line count N, N line offsets (16-bit,
// little-endian, from the start of the table), then the length-prefixed lines.
extern const std::span<const std::uint8_t> HelpText;

// BIOS video mode found at start.
extern std::uint8_t SavedVideoMode;
// Segment of the text screen: B000h in mode 7, B800h otherwise.
extern std::uint16_t VideoSegment;
// Attribute of the text rows and of lines blanked by scrolling (1Eh; 07h in
// mode 7).
extern std::uint8_t TextAttribute;
// Attribute of rows 0 and 24 (74h; 70h in mode 7).
extern std::uint8_t BarAttribute;
// Number (1-based) of the text line shown on row 1.
extern std::uint16_t TopLine;
// The key loop ends; the text rows must be drawn again.
extern bool QuitFlag;
extern bool RedrawFlag;
// The last text row: 23, or the host's last row but one when it shows fewer
// than 25 (the key bar, row 24, is shown on its last row).
extern std::uint8_t LastTextRow;
// Columns the host shows (80 on a wide one); bars are centred in them.
extern std::uint8_t ViewColumns;
// The first column (0-based, margin included) of the text shown.
extern std::uint16_t LeftColumn;
// The last text searched for, and its current hit: line (1-based, 0: none)
// and column (0-based, margin included).
extern ShortText SearchText;
extern std::uint16_t HitLine;
extern std::uint8_t HitColumn;

// Resets the state above to its start values (attributes 1Eh / 74h, TopLine 1,
// no quit, redraw pending, 23 text rows of 80 columns, no search).
void InitHelp();
// Takes LastTextRow and ViewColumns from the host's view; true when they
// changed.
bool FitView();

// INT 10h, AH=00h with `mode`.
void SetVideoMode(std::uint8_t mode);
// Keeps the mode found, picks segment and attributes, switches a 40-column or
// graphics mode to 80-column text and hides the cursor.
void InitVideo();
// Waits for a key and drains the keyboard buffer: the last key typed wins,
// but for a / (the keys after it are its search text and stay). A character
// key comes back as its character alone, an extended key as scan * 256.
std::uint16_t GetKey();
// Writes `text`, padded with spaces or cut to 80 columns, into row `row` of
// page 0 in `attribute`.
void PutRow(std::uint8_t row, std::string_view text, std::uint8_t attribute);
// Scrolls rows 1..LastTextRow one line up (true) or down; the new line is
// blank in TextAttribute.
void ScrollText(bool up);

// Line count N of a table (0 for a table too short to hold one).
std::uint16_t LineCount(std::span<const std::uint8_t> help_text);
// Line n of the table with the margin's spaces in front; empty when n is 0 or
// above N, or when the table does not hold the line it announces.
ShortText HelpLine(std::span<const std::uint8_t> help_text, std::uint16_t n);
// Pads `text` with spaces to `width` columns, one more behind than in front
// when the length is odd.
ShortText CentreText(std::string_view text, std::uint8_t width = 80);
// First place of `text` (ASCII letters in either case) from line `line`,
// column `col` on, through the following lines: true with `line` and `col`
// moved there; false (both kept) when there is none or `text` is empty.
bool FindText(std::span<const std::uint8_t> help_text, std::string_view text, std::uint16_t& line,
              std::uint8_t& col);

// Draws the title bar on row 0 and the key bar on row 24, centred in
// ViewColumns; a host narrower than the full key bar gets a short one.
void DrawBars();
void DrawKeyBar();
// Draws line n on text row `row` from LeftColumn on, the current hit in
// black on light grey.
void PutTextRow(std::span<const std::uint8_t> help_text, std::uint8_t row, std::uint16_t n);
// Draws rows 1..LastTextRow from TopLine and clears RedrawFlag.
void DrawText(std::span<const std::uint8_t> help_text);
// Carries out one key of the key table; any other key is ignored. A page is
// one line less than the text rows. / reads a search text on the key bar and
// looks for it from the top line of the page, n for the next hit; a hit not
// on the page becomes its top line.
void ActOnKey(std::span<const std::uint8_t> help_text, std::uint16_t key);
// The whole program over `help_text`: video set-up, bars, key loop until
// Escape or q, then the video mode found at start is set again. Ctrl-Break
// (Ctrl-C) sets it too, through the pager's own INT 1Bh handler, before the
// handler found ends the program. Returns the exit code, 0.
int RunPager(std::span<const std::uint8_t> help_text);

} // namespace numora::help
