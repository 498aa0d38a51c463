// Screen text helpers: trimmed rows and code page 437 as UTF-8.
#include "dosio/keys.h"
#include "dosio/machine.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace numora::dosio {

namespace {

// Turns text screen cells, two bytes each with the character first, into trimmed text. Encode and
// MakeGlyphs build the UTF-8 table at compile time, indexed by character byte, while
// Cp437FromUnicode searches the code point table in the other direction. RowTextLength finds where
// a row's text ends; RowText copies that many character bytes, and ScreenText joins such rows from
// the active page. Both return raw code page 437 bytes, not UTF-8, so a caller that wants UTF-8
// must still map them through the glyph table.
constexpr Utf8Glyph Encode(char32_t c)
{
    if (c < 0x80)
        return {{static_cast<char>(c), 0, 0}, 1};
    // Two bytes: 00E9h gives C3h A9h.
    if (c < 0x800)
        return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
    // Three bytes: 2502h gives E2h 94h 82h. There is no four-byte form, so a table entry must stay
    // below 10000h; the largest now is 266Bh.
    return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))},
            3};
}

// Code page 437 as Unicode; cell 00h shows as a blank.
constexpr std::array<char32_t, 256> Cp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr std::array<Utf8Glyph, 256> MakeGlyphs()
{
    std::array<Utf8Glyph, 256> glyphs{};
    for (std::size_t i = 0; i < 256; ++i)
        glyphs[i] = Encode(Cp437[i]);
    return glyphs;
}

} // namespace

// Constant initialised, so it is ready before any dynamic initialiser or signal handler can read
// it.
const std::array<Utf8Glyph, 256> Cp437Utf8 = MakeGlyphs();

// The character byte for a code point, or 0 when the code page has none; 0 is thus no usable
// match.
std::uint8_t Cp437FromUnicode(char32_t c)
{
    // 7Fh is left out because that cell shows 2302h, so DEL finds no match and gives 0.
    if (c >= 0x20 && c < 0x7F)
        return static_cast<std::uint8_t>(c);
    // Starts at 1 because entry 0 is a second blank. The first match wins: 00E9h is found at 82h.
    for (std::size_t i = 1; i < Cp437.size(); ++i)
        if (Cp437[i] == c && i != 0x20)
            return static_cast<std::uint8_t>(i);
    return 0;
}

// A cell's character is blank when it is ' ' (20h) or 0: nothing but bit 5
// set. From the row's end, 32 cells are tested at once while blank with
// SSE2, then eight, and the block that holds the last character gives its
// place; without SSE2, 16 cells and then four to a 64-bit word.
int RowTextLength(const std::uint8_t* cells, int columns)
{
    // A negative width counts as an empty row instead of wrapping to a huge size.
    std::size_t end = static_cast<std::size_t>(std::max(columns, 0));
#if defined(__SSE2__)
    // Masks off the attribute byte, the high half of each lane, and bit 5 of the character, so 20h
    // and 00h both become zero.
    const __m128i char_bits = _mm_set1_epi16(0x00DF);
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](std::size_t first) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 2 * first));
    };
    auto text_lanes = [&](__m128i block) { // a bit pair per cell that holds text
        __m128i blank = _mm_cmpeq_epi16(_mm_and_si128(block, char_bits), zero);
        return ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
    };
    // The OR of four blocks is blank only if all 32 cells are. A group with text is not
    // subtracted, so the next loop can find the place in it.
    while (end >= 32 && text_lanes(_mm_or_si128(_mm_or_si128(load(end - 32), load(end - 24)),
                                                _mm_or_si128(load(end - 16), load(end - 8)))) == 0)
        end -= 32;
    while (end >= 8) {
        // Each cell has two mask bits, so half the bit width is one past the last text cell. With
        // end 80 and text last in cell 5 of the block, the width is 12 and the result 72 + 6 = 78.
        if (unsigned lanes = text_lanes(load(end - 8)); lanes != 0)
            return static_cast<int>(end - 8 + static_cast<std::size_t>(std::bit_width(lanes)) / 2);
        end -= 8;
    }
#else
    // The character is the first byte of each pair in memory, so the mask depends on byte order.
    constexpr std::uint64_t CharBits =
        std::endian::native == std::endian::little ? 0x00DF00DF00DF00DFull : 0xDF00DF00DF00DF00ull;
    while (end >= 16) {
        std::array<std::uint64_t, 4> blocks;
        std::memcpy(blocks.data(), cells + 2 * (end - 16), sizeof blocks);
        if (((blocks[0] | blocks[1] | blocks[2] | blocks[3]) & CharBits) != 0)
            break;
        end -= 16;
    }
    while (end >= 4) {
        std::uint64_t block;
        std::memcpy(&block, cells + 2 * (end - 4), sizeof block);
        if ((block & CharBits) != 0)
            break;
        end -= 4;
    }
#endif
    // Finishes cell by cell: the few cells too narrow for a block, or the block where a word loop
    // stopped at text.
    while (end > 0 && (cells[2 * (end - 1)] == ' ' || cells[2 * (end - 1)] == 0))
        --end;
    return static_cast<int>(end);
}

// A 0 byte before the last text character is kept as a NUL, so the result's size, not a
// terminator, gives its length.
std::string RowText(const std::uint8_t* cells, int columns)
{
    std::size_t end = static_cast<std::size_t>(RowTextLength(cells, columns));
    std::string text(end, ' ');
    for (std::size_t i = 0; i < end; ++i)
        text[i] = static_cast<char>(cells[2 * i]);
    return text;
}

std::string ScreenText()
{
    const std::uint8_t* page = ActivePageBytes();
    std::size_t row_bytes = static_cast<std::size_t>(Video.columns) * 2;
    int last = Video.rows - 1;
    // Only blank rows at the bottom are dropped; those above text stay as empty lines. A blank
    // screen leaves last at -1 and gives an empty string.
    while (last >= 0 && RowText(page + last * row_bytes, Video.columns).empty())
        --last;
    std::string text;
    for (int row = 0; row <= last; ++row) {
        text += RowText(page + row * row_bytes, Video.columns);
        text += '\n';
    }
    return text;
}

} // namespace numora::dosio
