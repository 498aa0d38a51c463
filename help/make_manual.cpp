// Build-time generator: reads the manual (UTF-8), maps it to code page 437
// and writes the HelpText table as C++ and the same manual as a man page.
// Any line it cannot map or that is longer than 72 characters fails the build.
//
//   make_manual MANUAL.txt OUT_help_text.cpp OUT_numora.1
#include "help/help_table.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using numora::help::MaxLineLength;

// Unicode of code page 437 bytes 80h..FFh.
constexpr std::array<char32_t, 128> UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
static_assert(UpperHalf.size() == 128);

// A manual line made up of this character alone is a rule, and two rules enclose a heading.
constexpr char32_t RuleChar = 0x2500; // C4h

// Both forms of one manual line. In a line that passed ReadManual they have the same length, one
// byte for each code point.
struct ManualLine {
    std::u32string text; // code points, for the man page
    std::string cp437;   // bytes, for the table
};

// Only prints the message. The caller clears its own flag and goes on, so one run reports all the
// bad lines.
void Fail(const char* path, std::size_t line_number, const char* what)
{
    std::fprintf(stderr, "%s:%zu: %s\n", path, line_number, what);
}

// Decodes one line of UTF-8; nothing for a malformed sequence.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes)
{
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        // Counts the continuation bytes from the lead's top bits: 110 gives one, 1110 gives two
        // (E2h >> 4 is 14). Four-byte leads and stray continuation bytes give -1; no character in
        // UpperHalf needs more than three bytes.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : -1;
        // The sign test must come first: with extra at -1 the sum would be i - 1, which passes the
        // length test for i above 0. The second test catches a sequence cut off by the end of the
        // line.
        if (extra < 0 || i + extra >= bytes.size())
            return std::nullopt;
        char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : (lead & 0x0F);
        for (int k = 1; k <= extra; ++k) {
            auto cont = static_cast<unsigned char>(bytes[i + k]);
            if ((cont >> 6) != 2)
                return std::nullopt;
            // Each continuation byte adds six bits. E2h 94h 80h goes 2h, 94h, 2500h, the rule
            // character.
            cp = (cp << 6) | (cont & 0x3F);
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// Code page 437 byte of a printable character; nothing for a control
// character or one outside the code page.
std::optional<char> ToCp437(char32_t cp)
{
    if (cp >= 0x20 && cp < 0x7F)
        return static_cast<char>(cp);
    // The index is the byte's distance from 80h: 2500h stands at 68, giving C4h. The no-break
    // space is refused although the table holds it, so a line containing one fails the build.
    for (std::size_t i = 0; i < UpperHalf.size(); ++i)
        if (UpperHalf[i] == cp && cp != 0x00A0)
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}

// Returns the lines in file order, or nothing when the file cannot be opened or at least one line
// is bad.
std::optional<std::vector<ManualLine>> ReadManual(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return std::nullopt;
    }
    std::string all;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        all.append(chunk.data(), got);
    std::fclose(file);

    std::vector<ManualLine> lines;
    bool ok = true;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        // A last line without a newline still counts. After a final newline, start equals the size
        // and the loop ends without an extra empty line.
        if (end == std::string::npos)
            end = all.size();
        std::string_view raw(all.data() + start, end - start);
        start = end + 1;
        // A carriage return left here would be refused as a control character. Trailing spaces
        // would count towards the 72 and would stop a rule line from being recognised.
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' '))
            raw.remove_suffix(1);
        // Bad lines are stored too, so this stays the line's number in the file.
        const std::size_t number = lines.size() + 1;
        ManualLine line;
        auto decoded = DecodeUtf8(raw);
        if (!decoded) {
            Fail(path, number, "not UTF-8");
            ok = false;
            decoded.emplace();
        }
        line.text = *decoded;
        for (char32_t cp : line.text) {
            auto byte = ToCp437(cp);
            if (!byte) {
                Fail(path, number, "character outside code page 437 (or a control character)");
                ok = false;
                break;
            }
            line.cp437.push_back(*byte);
        }
        // Counts code page bytes, not UTF-8 bytes: 72 rule characters pass although they take 216
        // bytes in the file.
        if (line.cp437.size() > MaxLineLength) {
            Fail(path, number, "line longer than 72 characters");
            ok = false;
        }
        lines.push_back(std::move(line));
    }
    if (!ok)
        return std::nullopt;
    return lines;
}

bool WriteFile(const char* path, const std::string& text)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may fail only then.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

std::string TableSource(const std::vector<std::uint8_t>& table)
{
    std::string out = "// Generated by make_manual from help/manual.txt; edit that file instead.\n"
                      "#include \"help/help.h\"\n\n"
                      "namespace numora::help {\nnamespace {\n"
                      "constexpr std::uint8_t HelpTextBytes[] = {";
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::array<char, 16> cell{};
        // Sixteen values go on a row. The longest cell, a line break, four spaces, three digits
        // and a comma, is 9 characters and fits.
        std::snprintf(cell.data(), cell.size(), "%s%u,", i % 16 == 0 ? "\n    " : " ",
                      static_cast<unsigned>(table[i]));
        out += cell.data();
    }
    // HelpText is const, which alone would keep it private to the generated source; the extern
    // declaration in the included help.h makes it visible to the pager.
    out += "\n};\n} // namespace\n\n"
           "const std::span<const std::uint8_t> HelpText{HelpTextBytes};\n\n"
           "} // namespace numora::help\n";
    return out;
}

bool IsRule(const std::u32string& text)
{
    // The empty test is needed because the search finds nothing in an empty line either, and blank
    // lines would pass as rules.
    return !text.empty() && text.find_first_not_of(RuleChar) == std::u32string::npos;
}

// A heading is "  Heading" between two rule lines; returns the heading.
std::optional<std::u32string> HeadingAt(const std::vector<ManualLine>& lines, std::size_t i)
{
    if (i + 2 >= lines.size() || !IsRule(lines[i].text) || !IsRule(lines[i + 2].text))
        return std::nullopt;
    const std::u32string& middle = lines[i + 1].text;
    // Two spaces and at least one more character, so the heading returned is never empty.
    if (middle.size() < 3 || middle.compare(0, 2, U"  ") != 0)
        return std::nullopt;
    return middle.substr(2);
}

// One line of text in roff: backslashes and hyphens escaped, characters
// beyond ASCII as named glyphs, a leading control character neutralised.
std::string RoffText(const std::u32string& text, bool upper)
{
    std::string out;
    // roff takes a line starting with a period or an apostrophe as a request; the zero-width \& in
    // front makes it text.
    if (!text.empty() && (text[0] == U'.' || text[0] == U'\''))
        out += "\\&";
    for (char32_t cp : text) {
        if (cp == U'\\') {
            out += "\\e";
        } else if (cp == U'-') {
            out += "\\-";
        } else if (cp < 0x80) {
            char ch = static_cast<char>(cp);
            // Only a to z are raised; accented letters in a heading keep their case.
            if (upper && ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
            out += ch;
        } else {
            std::array<char, 16> glyph{};
            // The rule character becomes \[u2500].
            std::snprintf(glyph.data(), glyph.size(), "\\[u%04X]", static_cast<unsigned>(cp));
            out += glyph.data();
        }
    }
    return out;
}

// The man page: NAME and SYNOPSIS, then each section of the manual as it
// stands, unfilled, so that its tables keep their columns. The banner before
// the first section is left out.
std::string ManPage(const std::vector<ManualLine>& lines)
{
    std::string out =
        ".\\\" Generated by make_manual from help/manual.txt; edit that file instead.\n"
        ".TH NUMORA 1 \"\" \"Numora 1.00\" \"User Commands\"\n"
        ".SH NAME\n"
        "numora, numora87, numora48 \\- scientific, financial and statistical "
        "calculator\n"
        ".SH SYNOPSIS\n"
        ".B numora\n.br\n.B numora87\n.br\n.B numora48\n.br\n.B numhelp\n";
    bool in_section = false;
    std::vector<std::string> body;
    // Writes the section collected in body without the blank lines at either end, then empties it
    // for the next one. The .nf and .fi pair switches filling off and on again.
    auto flush = [&out, &body]() {
        while (!body.empty() && body.back().empty())
            body.pop_back();
        std::size_t first = 0;
        while (first < body.size() && body[first].empty())
            ++first;
        out += ".nf\n";
        for (std::size_t k = first; k < body.size(); ++k)
            out += body[k] + "\n";
        out += ".fi\n";
        body.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto heading = HeadingAt(lines, i)) {
            // The previous section must go out before the new heading is written, or its text
            // would land under the wrong one.
            if (in_section)
                flush();
            out += ".SH \"" + RoffText(*heading, true) + "\"\n";
            in_section = true;
            // With the loop's own step this passes all three heading lines: a heading found at 10
            // continues at 13. The closing rule therefore cannot open another heading.
            i += 2;
            continue;
        }
        if (in_section)
            body.push_back(RoffText(lines[i].text, false));
    }
    // No heading follows the last section to flush it.
    if (in_section)
        flush();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_manual MANUAL OUT.cpp OUT.1\n");
        return 2;
    }
    // The manual is checked in full before any output is opened, so a bad line leaves both output
    // files untouched.
    auto lines = ReadManual(argv[1]);
    if (!lines)
        return 1;
    std::vector<std::string> bytes;
    bytes.reserve(lines->size());
    for (const ManualLine& line : *lines)
        bytes.push_back(line.cp437);
    auto table = numora::help::BuildHelpTable(bytes);
    // ReadManual has already refused long lines, so only the table's size can be the cause here.
    if (!table) {
        std::fprintf(stderr, "%s: manual too large for 16-bit offsets\n", argv[1]);
        return 1;
    }
    // The man page is written only once the table source has succeeded.
    if (!WriteFile(argv[2], TableSource(*table)) || !WriteFile(argv[3], ManPage(*lines))) {
        std::fprintf(stderr, "make_manual: cannot write the output files\n");
        return 1;
    }
    return 0;
}
