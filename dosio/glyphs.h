// Internal to dosio: code page 437 in the terminal's own character set. A
// UTF-8 locale gets Unicode; any other gets the terminal's line drawing (DEC
// special graphics) for boxes and a few signs where the terminal is known to
// have it, plain ASCII (+ - | S ...) for the rest and on other terminals, so
// that no byte above 7Fh reaches a terminal that would show it as garbage.
#pragma once

#include <array>
#include <cstdint>

namespace numora::dosio::glyphs {

enum class Charset : std::uint8_t { Utf8, LineDrawing, Ascii };

// The character set for a terminal whose locale has the code set `codeset`
// (nl_langinfo's answer; nullptr when the locale is not installed, in which
// case `locale_name` decides: a name that ends in UTF-8 or utf8 is UTF-8) and
// whose TERM is `term` (nullptr: unset).
Charset ChooseCharset(const char* codeset, const char* locale_name, const char* term);
// ChooseCharset for this process: LC_ALL, LC_CTYPE and LANG as the host
// resolves them, and TERM. The process's own locale is left as it was.
Charset HostCharset();

// A glyph as written: 1 to 3 bytes, from the line-drawing set when
// `line_drawing` (the writer switches G0 to it with ESC ( 0 and back with
// ESC ( B).
struct Glyph {
    std::array<char, 3> bytes;
    std::uint8_t length;
    bool line_drawing;
};
// Code page 437 byte `ch` in `charset`.
const Glyph& GlyphOf(Charset charset, std::uint8_t ch);

} // namespace numora::dosio::glyphs
