// The built-in manual against its byte layout, its structure and the
// calculator itself: every name, command word and message must be in it.
#include "calc/engine/engine.h"
#include "help/help.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace numora::help {
namespace {

// The lines of HelpText, read by the layout alone; a layout fault fails the
// test that asks.
std::vector<std::string> ManualLines()
{
    // The result is empty on a fault and also for a table without lines, so a test that indexes
    // the lines checks their number first.
    std::vector<std::string> lines;
    const auto bytes = HelpText;
    if (bytes.size() < 4)
        return lines;
    // Numbers are stored low byte first, and the offsets, two bytes each, follow the count. Three
    // lines of lengths 2, 0 and 2 therefore have offsets 10, 13 and 14, and the table ends at 17.
    const std::size_t count = bytes[2] | (bytes[3] << 8);
    std::size_t expected_offset = 4 + 2 * count;
    for (std::size_t n = 1; n <= count; ++n) {
        const std::size_t entry = 2 + 2 * n;
        if (entry + 1 >= bytes.size())
            return {};
        const std::size_t offset = bytes[entry] | (bytes[entry + 1] << 8);
        // A line must start where the one before it ended, so a gap, an overlap or a changed order
        // is a fault. The bound is checked here because the length byte at this offset is read
        // next.
        if (offset != expected_offset || offset >= bytes.size())
            return {};
        const std::size_t length = bytes[offset];
        // The last line ends exactly at the end of the table, so equality is allowed; anything
        // longer would make the string below copy bytes from outside it.
        if (offset + 1 + length > bytes.size())
            return {};
        lines.emplace_back(reinterpret_cast<const char*>(bytes.data() + offset + 1), length);
        expected_offset = offset + 1 + length;
    }
    // Bytes left over behind the last line are a fault too.
    if (expected_offset != bytes.size())
        return {};
    return lines;
}

bool IsWordChar(char ch)
{
    // Code page 437 bytes above 7Fh are negative where char is signed, and isalnum is undefined
    // for those without the cast.
    return std::isalnum(static_cast<unsigned char>(ch)) != 0;
}

// True when `word` stands in some line with no letter or digit glued to a
// letter or digit at either of its ends ("sin" is not found in "asin"; a
// symbol such as "^" need only appear).
bool HasWord(const std::vector<std::string>& lines, std::string_view word)
{
    // The word must not be empty, as its first and last characters are read here. Each end is
    // bound only if it is a letter or digit itself.
    const bool bound_front = IsWordChar(word.front());
    const bool bound_back = IsWordChar(word.back());
    for (const std::string& line : lines) {
        // A glued hit does not end the search of the line: in "asin sin" the hit at 1 is refused
        // and the one at 5 accepted.
        for (std::size_t at = line.find(word); at != std::string::npos;
             at = line.find(word, at + 1)) {
            const std::size_t after = at + word.size();
            const bool free_before = !bound_front || at == 0 || !IsWordChar(line[at - 1]);
            const bool free_after = !bound_back || after == line.size() || !IsWordChar(line[after]);
            if (free_before && free_after)
                return true;
        }
    }
    return false;
}

// Returns the words not found, quoted, so that comparing with "" prints all of them in one
// failure. A phrase that the manual breaks over two lines counts as missing, because HasWord looks
// at one line at a time.
std::string Missing(const std::vector<std::string>& lines,
                    const std::vector<std::string_view>& words)
{
    std::string missing;
    for (std::string_view word : words)
        if (!HasWord(lines, word))
            missing += "'" + std::string(word) + "' ";
    return missing;
}

constexpr char Rule = '\xC4';

bool IsRule(const std::string& line)
{
    // The search also returns npos for an empty line, which must not pass as a rule.
    return !line.empty() && line.find_first_not_of(Rule) == std::string::npos;
}

TEST(Manual, TableHasTheLayoutAndMargin)
{
    ASSERT_GE(HelpText.size(), 4u);
    EXPECT_EQ(HelpText[0], 4);
    EXPECT_EQ(HelpText[1], 0);
    const auto lines = ManualLines();
    ASSERT_FALSE(lines.empty()) << "offsets or lengths do not follow the layout";
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_LE(lines[i].size(), 72u) << "line " << i + 1;
}

TEST(Manual, CoversEveryNameCommandAndMessageOfTheCalculator)
{
    const auto lines = ManualLines();
    ASSERT_FALSE(lines.empty());

    const auto names = engine::NameTable();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(Missing(lines, {names.begin(), names.end()}), "");

    const auto commands = engine::CommandWords();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(Missing(lines, {commands.begin(), commands.end()}), "");

    const auto codes = engine::UserFaultCodes();
    ASSERT_FALSE(codes.empty());
    // The messages are kept as strings because Missing gets views of them; those views are made
    // after the last push_back, which could move the strings.
    std::vector<std::string> messages;
    for (std::uint8_t code : codes) {
        messages.emplace_back(engine::ErrorMessage(code).View());
        // An empty message must stop the test here, since HasWord reads the first character of
        // what it looks for.
        ASSERT_FALSE(messages.back().empty()) << int(code);
    }
    // Unlisted codes share one message ending in the code itself.
    std::string internal(engine::ErrorMessage(241).View());
    ASSERT_EQ(internal.substr(internal.size() - 3), "241");
    // The digits differ from code to code, so the manual has to hold just the text ahead of them.
    messages.push_back(internal.substr(0, internal.size() - 3));
    EXPECT_EQ(Missing(lines, {messages.begin(), messages.end()}), "");
}

TEST(Manual, SectionsStandInOrderWithRulesTenLongerThanTheirHeading)
{
    const auto lines = ManualLines();
    ASSERT_GT(lines.size(), 20u);
    std::vector<std::string> headings;
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        // A heading is recognised by a rule with a line indented by two spaces below it; the
        // closing rule is checked afterwards, so a wrong one fails instead of hiding the section.
        if (!IsRule(lines[i]) || lines[i + 1].rfind("  ", 0) != 0)
            continue;
        const std::string heading = lines[i + 1].substr(2);
        SCOPED_TRACE(heading);
        headings.push_back(heading);
        // "Overview" has 8 characters and so needs rules of 18.
        EXPECT_EQ(lines[i].size(), heading.size() + 10);
        EXPECT_EQ(lines[i + 2], lines[i]);
        std::size_t empty_before = 0;
        while (empty_before < i && lines[i - 1 - empty_before].empty())
            ++empty_before;
        EXPECT_GE(empty_before, 3u);
        EXPECT_LE(empty_before, 4u);
        // Steps onto the closing rule, which the loop's own increment then passes. Otherwise it
        // could be taken for an opening rule when indented text follows.
        i += 2;
    }
    const std::vector<std::string> expected = {"Overview",
                                               "Line Editor",
                                               "Operators and Functions",
                                               "Constants and Registers",
                                               "Commands",
                                               "Error Messages",
                                               "Numeric Ranges",
                                               "Additional Notes",
                                               "Options",
                                               "Environment",
                                               "Files",
                                               "Exit Status",
                                               "Examples",
                                               "References"};
    EXPECT_EQ(headings, expected);
}

TEST(Manual, OpensWithAFramedBannerOfTitleAndVersion)
{
    const auto lines = ManualLines();
    // Index 13 is read below, so there must be at least 14 lines.
    ASSERT_GT(lines.size(), 13u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i], "") << "line " << i + 1;
    std::string banner;
    for (std::size_t i = 3; i < 13; ++i)
        banner += lines[i] + "\n";
    EXPECT_NE(banner.find("Numora"), std::string::npos);
    EXPECT_NE(banner.find("version 1.00"), std::string::npos);
    // Double frame outside (C9h BBh C8h BCh), single frame inside (DAh BFh C0h D9h).
    for (char corner : {'\xC9', '\xBB', '\xC8', '\xBC', '\xDA', '\xBF', '\xC0', '\xD9'})
        EXPECT_NE(banner.find(corner), std::string::npos)
            << int(static_cast<unsigned char>(corner));
    // The outer frame's top left corner on the first banner line and its bottom left corner on the
    // last fix the banner to these ten lines.
    EXPECT_TRUE(lines[3].find('\xC9') != std::string::npos);
    EXPECT_TRUE(lines[12].find('\xC8') != std::string::npos);
    EXPECT_TRUE(lines[13].empty());
}

TEST(Manual, WritesItsSignsInCodePage437)
{
    const auto lines = ManualLines();
    std::string all;
    for (const std::string& line : lines)
        all += line;
    // Bullet, dot operator, sigma, micro, less or equal, squared, approximately.
    for (char sign : {'\xFE', '\xF9', '\xE4', '\xE6', '\xF3', '\xFD', '\xF7'})
        EXPECT_NE(all.find(sign), std::string::npos) << int(static_cast<unsigned char>(sign));
    // Only printable code page 437: no control bytes, no UTF-8 left over.
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_GE(static_cast<unsigned char>(all[i]), 0x20) << "byte " << i;
    // E2h 94h begins the UTF-8 form of characters such as U+2500. Both bytes are printable in code
    // page 437, so the check for control bytes cannot catch them.
    EXPECT_EQ(all.find("\xE2\x94"), std::string::npos);
}

} // namespace
} // namespace numora::help
