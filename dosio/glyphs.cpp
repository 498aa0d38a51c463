// Code page 437 in the terminal's own character set (see glyphs.h).
#include "dosio/glyphs.h"

#include "dosio/machine.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <langinfo.h>
#endif

namespace numora::dosio::glyphs {

namespace {

// One ASCII character per code page 437 byte: the letter without its accent,
// + - | = for boxes, a blank for the half blocks (their colours carry them).
constexpr std::string_view AsciiGlyphs = " oo******oomfdd*><|!PS_|^v><L-^v"
                                         " !\"#$%&'()*+,-./0123456789:;<=>?"
                                         "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                                         "`abcdefghijklmnopqrstuvwxyz{|}~^"
                                         "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
                                         "aiounNao?--//!<>###|++++++|+++++"
                                         "++++-++++++++=+++++++++++++#    "
                                         "aBGpSsutFTOd8fen=+><()/~o**vn2* ";
static_assert(AsciiGlyphs.size() == 256);

// The characters DEC special graphics has, as the byte that selects each
// there: corners, tees, crosses and rules (double lines drawn single), shades,
// and a few signs.
constexpr std::string_view LineDrawingFrom = "\xB3\xBA\xC4\xCD\xDA\xC9\xD5\xD6\xBF\xBB\xB8\xB7"
                                             "\xC0\xC8\xD4\xD3\xD9\xBC\xBE\xBD\xC3\xCC\xC6\xC7"
                                             "\xB4\xB9\xB5\xB6\xC2\xCB\xD1\xD2\xC1\xCA\xCF\xD0"
                                             "\xC5\xCE\xD8\xD7\xB0\xB1\xB2\xF8\xF1\xF3\xF2\xE3"
                                             "\x9C\xFA\xF9\x04";
constexpr std::string_view LineDrawingTo = "xxqqllllkkkkmmmmjjjjttttuuuuwwwwvvvvnnnnaaafgyz{}~~`";
static_assert(LineDrawingFrom.size() == LineDrawingTo.size());

using GlyphTable = std::array<Glyph, 256>;

GlyphTable MakeTable(Charset charset)
{
    GlyphTable table{};
    for (std::size_t i = 0; i < 256; ++i) {
        if (charset == Charset::Utf8) {
            const Utf8Glyph& utf8 = Cp437Utf8[i];
            table[i] = {utf8.bytes, utf8.length, false};
        } else {
            table[i] = {{AsciiGlyphs[i], 0, 0}, 1, false};
        }
    }
    if (charset == Charset::LineDrawing)
        for (std::size_t k = 0; k < LineDrawingFrom.size(); ++k)
            table[static_cast<std::uint8_t>(LineDrawingFrom[k])] = {
                {LineDrawingTo[k], 0, 0}, 1, true};
    return table;
}

bool NamesUtf8(std::string_view name)
{
    std::string lower;
    for (char c : name)
        if (c != '-')
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find("utf8") != std::string::npos;
}

// Terminals known to draw DEC special graphics after ESC ( 0 whatever their
// own encoding (the Linux console, for one, ignores it in UTF-8 mode).
bool DrawsLineGraphics(std::string_view term)
{
    constexpr std::string_view Families[] = {"xterm",   "screen", "tmux",      "rxvt", "vt1",
                                             "vt2",     "vt3",    "vt4",       "vt5",  "putty",
                                             "konsole", "gnome",  "alacritty", "foot", "kitty"};
    for (std::string_view family : Families)
        if (term.starts_with(family))
            return true;
    return false;
}

} // namespace

Charset ChooseCharset(const char* codeset, const char* locale_name, const char* term)
{
    bool utf8 =
        codeset != nullptr ? NamesUtf8(codeset) : locale_name != nullptr && NamesUtf8(locale_name);
    if (utf8)
        return Charset::Utf8;
    return term != nullptr && DrawsLineGraphics(term) ? Charset::LineDrawing : Charset::Ascii;
}

Charset HostCharset()
{
#ifdef _WIN32
    return Charset::Utf8; // the console back end sets the UTF-8 code page
#else
    // The locale name the host would use, in its order of precedence.
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string previous = current != nullptr ? current : "C";
    const char* codeset = nullptr;
    std::string found;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        found = nl_langinfo(CODESET);
        codeset = found.c_str();
    }
    std::setlocale(LC_CTYPE, previous.c_str());
    return ChooseCharset(codeset, name, std::getenv("TERM"));
#endif
}

const Glyph& GlyphOf(Charset charset, std::uint8_t ch)
{
    static const GlyphTable Utf8Table = MakeTable(Charset::Utf8);
    static const GlyphTable LineDrawingTable = MakeTable(Charset::LineDrawing);
    static const GlyphTable AsciiTable = MakeTable(Charset::Ascii);
    switch (charset) {
    case Charset::LineDrawing:
        return LineDrawingTable[ch];
    case Charset::Ascii:
        return AsciiTable[ch];
    default:
        return Utf8Table[ch];
    }
}

} // namespace numora::dosio::glyphs
