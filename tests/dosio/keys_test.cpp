// Key decoding rules of the terminal back end that the stream tests do not
// reach: Alt+Return, UTF-8 text, kitty Ctrl-C, modified function and cursor
// keys, and the end of a pending escape.
#include "dosio/dosio.h"
#include "dosio/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dosio = numora::dosio;

namespace {

struct Key {
    std::uint16_t code;
    std::uint8_t flags;
    bool operator==(const Key&) const = default;
};

std::vector<Key> Decode(const std::string& bytes, bool terminal, bool flush = true)
{
    dosio::KeyDecoder decoder;
    decoder.terminal = terminal;
    std::vector<Key> keys;
    for (char c : bytes) {
        std::array<dosio::HostKey, 2> out;
        int n = dosio::FeedKeyByte(decoder, static_cast<std::uint8_t>(c), out);
        for (int i = 0; i < n; ++i)
            keys.push_back(
                {out[static_cast<std::size_t>(i)].code, out[static_cast<std::size_t>(i)].flags});
    }
    dosio::HostKey last;
    if (flush && dosio::FlushKeyDecoder(decoder, last) == 1)
        keys.push_back({last.code, last.flags});
    return keys;
}

constexpr std::uint8_t Shift = dosio::LeftShiftBit;

TEST(Keys, TerminalSequences)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"alt+return as shift+return", "\x1b\r", {{0x1C0D, Shift}}},
        {"kitty alt+return", "\x1b[13;3u", {{0x1C0D, Shift | dosio::AltBit}}},
        {"escape before a sequence", "\x1b\x1b[A", {{0x011B, 0}, {0x4800, 0}}},
        {"utf-8 sigma", "\xce\xa3", {{0x00E4, 0}}},
        {"utf-8 box drawing", "\xe2\x94\x80", {{0x00C4, 0}}},
        {"utf-8 without a cp437 glyph", "\xe2\x82\xacx", {{'x', 0}}},
        {"broken utf-8",
         "\xce"
         "x\xff"
         "y",
         {{'x', 0}, {'y', 0}}},
        {"kitty ctrl+c", "\x1b[99;5u", {{0x2E03, dosio::CtrlBit}}},
        {"kitty keypad enter", "\x1b[57414u", {{0x1C0D, 0}}},
        {"kitty shift+tab", "\x1b[9;2u", {{0x0F00, Shift}}},
        {"shift+f1", "\x1b[1;2P", {{0x5400, Shift}}},
        {"ctrl+right", "\x1b[1;5C", {{0x7400, dosio::CtrlBit}}},
        {"alt+f5", "\x1b[15;3~", {{0x6C00, dosio::AltBit}}},
        {"ctrl+f12", "\x1b[24;5~", {{0x8A00, dosio::CtrlBit}}},
        {"linux console f2", "\x1b[[B", {{0x3C00, 0}}},
        {"ss3 keypad enter", "\x1bOM", {{0x1C0D, 0}}},
        {"insert", "\x1b[2~", {{0x5200, 0}}},
        {"shift+f3", "\x1b[1;2R", {{0x5600, Shift}}},
        {"late cursor position report", "\x1b[12;40R", {}},
        {"lone escape at the pause", "\x1b", {{0x011B, 0}}},
        {"cut-off sequence at the pause", "\x1b[1;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.bytes, true), c.keys);
    }
}

TEST(Keys, StreamRulesTakeEachByteAsItIs)
{
    EXPECT_EQ(Decode("\x1b\r", false), (std::vector<Key>{{0x011B, 0}, {0x1C0D, 0}}));
    EXPECT_EQ(Decode("\xce\xa3", false), (std::vector<Key>{{0x00CE, 0}, {0x00A3, 0}}));
    EXPECT_EQ(Decode("\r\n\n", false), (std::vector<Key>{{0x1C0D, 0}, {0x1C0D, 0}}));
    EXPECT_EQ(Decode(std::string("a\0b", 3), false), (std::vector<Key>{{'a', 0}, {'b', 0}}));
}

} // namespace
