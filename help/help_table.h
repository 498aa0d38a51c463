// The byte layout of a help text table, shared by the build-time generator
// and the tests: margin byte, 0, line count, line offsets, then the lines,
// each a length byte and its characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace numora::help {

// Longest line the pager shows beside its margin of 4.
constexpr std::size_t MaxLineLength = 72;
constexpr std::uint8_t Margin = 4;

// Builds the table of `lines` (code page 437 bytes). No table when a line is
// longer than MaxLineLength or the table would not fit 16-bit offsets.
inline std::optional<std::vector<std::uint8_t>> BuildHelpTable(std::span<const std::string> lines,
                                                               std::uint8_t margin = Margin)
{
    const std::size_t count = lines.size();
    std::size_t size = 4 + 2 * count;
    for (const std::string& line : lines) {
        if (line.size() > MaxLineLength)
            return std::nullopt;
        size += 1 + line.size();
    }
    if (count > 0xFFFF || size > 0x10000)
        return std::nullopt;
    std::vector<std::uint8_t> table;
    table.reserve(size);
    auto put_word = [&table](std::size_t word) {
        table.push_back(static_cast<std::uint8_t>(word & 0xFF));
        table.push_back(static_cast<std::uint8_t>(word >> 8));
    };
    table.push_back(margin);
    table.push_back(0);
    put_word(count);
    std::size_t offset = 4 + 2 * count;
    for (const std::string& line : lines) {
        put_word(offset);
        offset += 1 + line.size();
    }
    for (const std::string& line : lines) {
        table.push_back(static_cast<std::uint8_t>(line.size()));
        table.insert(table.end(), line.begin(), line.end());
    }
    return table;
}

} // namespace numora::help
