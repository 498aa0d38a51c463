// ShortText: the length-prefixed byte string of at most 255 characters (code
// page 437) used for edit lines and texts. Character positions are 1-based.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace numora {

struct ShortText {
    static constexpr std::size_t Capacity = 255;

    std::uint8_t length = 0;
    std::array<char, Capacity + 1> chars{}; // chars[1..length]; chars[0] unused

    ShortText() = default;
    ShortText(std::string_view text) { Assign(text); } // NOLINT: implicit on purpose

    // Copies `text`, cut to 255 characters.
    void Assign(std::string_view text)
    {
        length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
        std::copy_n(text.data(), length, chars.data() + 1);
    }
    std::string_view View() const { return {chars.data() + 1, length}; }
    bool Empty() const { return length == 0; }
    // 1-based access; index must be 1..length (or up to 255 for raw places).
    char& operator[](std::size_t index) { return chars[index]; }
    char operator[](std::size_t index) const { return chars[index]; }
    // Appends what fits; returns false when something was cut.
    bool Append(std::string_view text)
    {
        std::size_t room = Capacity - length;
        std::size_t n = std::min(room, text.size());
        std::copy_n(text.data(), n, chars.data() + 1 + length);
        length = static_cast<std::uint8_t>(length + n);
        return n == text.size();
    }
    bool Append(char ch)
    {
        if (length == Capacity)
            return false;
        chars[++length] = ch;
        return true;
    }
    void Clear() { length = 0; }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.View() == b.View(); }
};

} // namespace numora
