// Code page 437 in the terminal's character set: which set a locale and a
// TERM get, and that outside UTF-8 every byte becomes one ASCII character.
#include "dosio/glyphs.h"
#include "dosio/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glyphs = numora::dosio::glyphs;
using glyphs::Charset;

namespace {

// The cases fix an order of precedence. A code set that is present settles whether the result is
// UTF-8, the locale name is consulted only when the code set is null, and the terminal then
// chooses between line drawing and plain ASCII. So a null code set with "POSIX" and "xterm" gives
// LineDrawing, while the same name with no terminal would have nothing to ask for it.
TEST(ChooseCharset, FollowsTheCodeSetThenTheLocaleNameThenTheTerminal)
{
    struct Case {
        const char* codeset;
        const char* locale_name;
        const char* term;
        Charset expected;
    };
    // A null pointer stands for a value that is absent. Both spellings, "UTF-8" and "utf8", must
    // be recognised, in the code set and as the suffix of the locale name.
    const std::vector<Case> cases = {
        {"UTF-8", "C.UTF-8", "xterm-256color", Charset::Utf8},
        {"utf8", nullptr, nullptr, Charset::Utf8},
        {"ANSI_X3.4-1968", "C", "xterm-256color", Charset::LineDrawing},
        {"ANSI_X3.4-1968", "C", "tmux-256color", Charset::LineDrawing},
        {"ANSI_X3.4-1968", "C", "screen", Charset::LineDrawing},
        {"ISO-8859-1", "de_DE", "vt220", Charset::LineDrawing},
        {"ANSI_X3.4-1968", "C", "linux", Charset::Ascii},
        {"ANSI_X3.4-1968", "C", "ansi", Charset::Ascii},
        {"ANSI_X3.4-1968", nullptr, nullptr, Charset::Ascii},
        // The code set decides over the name when the locale is installed...
        {"ISO-8859-15", "de_DE.UTF-8", "linux", Charset::Ascii},
        // ...and the name when it is not.
        {nullptr, "en_US.UTF-8", "linux", Charset::Utf8},
        {nullptr, "en_US.utf8", "linux", Charset::Utf8},
        {nullptr, "POSIX", "xterm", Charset::LineDrawing},
        {nullptr, nullptr, nullptr, Charset::Ascii},
    };
    for (const Case& c : cases) {
        // Null entries are shown as "-", since a std::string must not be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.codeset ? c.codeset : "-") + " " +
                     (c.locale_name ? c.locale_name : "-") + " " + (c.term ? c.term : "-"));
        EXPECT_EQ(glyphs::ChooseCharset(c.codeset, c.locale_name, c.term), c.expected);
    }
}

TEST(GlyphOf, OutsideUtf8EveryByteIsOneAsciiCharacter)
{
    for (Charset charset : {Charset::LineDrawing, Charset::Ascii}) {
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int ch = 0; ch < 256; ++ch) {
            SCOPED_TRACE(ch);
            const glyphs::Glyph& glyph = glyphs::GlyphOf(charset, static_cast<std::uint8_t>(ch));
            ASSERT_EQ(glyph.length, 1);
            EXPECT_GE(glyph.bytes[0], 0x20);
            // 0x7F is excluded too, being the control character DEL.
            EXPECT_LT(glyph.bytes[0], 0x7F);
            if (ch >= 0x20 && ch < 0x7F) { // text stays as it is
                EXPECT_EQ(glyph.bytes[0], ch);
            }
            // The flag may be set only in the line-drawing set and only for bytes outside
            // printable ASCII, so a typed 'q' stays a letter.
            if (charset == Charset::Ascii || (ch >= 0x20 && ch < 0x7F)) {
                EXPECT_FALSE(glyph.line_drawing);
            }
        }
    }
}

TEST(GlyphOf, BoxesAndSignsInEachCharset)
{
    struct Case {
        std::uint8_t ch;
        char ascii;
        char line_drawing; // 0: not in the line-drawing set, as in ASCII
    };
    // Single and double lines share a glyph in the line-drawing set: 0xC4 and 0xCD both give 'q',
    // though ASCII keeps them apart as '-' and '='.
    const std::vector<Case> cases = {
        {0xC4, '-', 'q'}, {0xCD, '=', 'q'}, {0xB3, '|', 'x'}, {0xBA, '|', 'x'}, {0xDA, '+', 'l'},
        {0xBB, '+', 'k'}, {0xC8, '+', 'm'}, {0xD9, '+', 'j'}, {0xC5, '+', 'n'}, {0xCC, '+', 't'},
        {0xB4, '+', 'u'}, {0xC2, '+', 'w'}, {0xC1, '+', 'v'}, {0xF3, '<', 'y'}, {0xF2, '>', 'z'},
        {0xF8, 'o', 'f'}, {0xE4, 'S', 0},   {0xE6, 'u', 0},   {0xFD, '2', 0},   {0xFE, '*', 0},
        {0x18, '^', 0},   {0x19, 'v', 0},   {0xDF, ' ', 0},   {0xDC, ' ', 0},   {0x82, 'e', 0},
        {0x00, ' ', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ch));
        EXPECT_EQ(glyphs::GlyphOf(Charset::Ascii, c.ch).bytes[0], c.ascii);
        const glyphs::Glyph& drawn = glyphs::GlyphOf(Charset::LineDrawing, c.ch);
        // The byte alone is ambiguous, so the flag is checked with it: 0xC4 expects 'q' with the
        // flag set, 0xE4 expects the ASCII 'S' with it clear.
        EXPECT_EQ(drawn.line_drawing, c.line_drawing != 0);
        EXPECT_EQ(drawn.bytes[0], c.line_drawing != 0 ? c.line_drawing : c.ascii);
    }
}

TEST(GlyphOf, Utf8IsTheCodePageAsUnicode)
{
    for (int ch = 0; ch < 256; ++ch) {
        const glyphs::Glyph& glyph = glyphs::GlyphOf(Charset::Utf8, static_cast<std::uint8_t>(ch));
        // The expected bytes come from the shared table, so this checks agreement with Cp437Utf8,
        // not the table's own contents.
        const numora::dosio::Utf8Glyph& utf8 =
            numora::dosio::Cp437Utf8[static_cast<std::size_t>(ch)];
        ASSERT_EQ(glyph.length, utf8.length) << ch;
        // Strings are built from an explicit length, so the comparison covers exactly the glyph's
        // bytes and needs no terminator.
        EXPECT_EQ(std::string(glyph.bytes.data(), glyph.length),
                  std::string(utf8.bytes.data(), utf8.length))
            << ch;
        EXPECT_FALSE(glyph.line_drawing);
    }
}

} // namespace
