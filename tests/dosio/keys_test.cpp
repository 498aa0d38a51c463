// Key decoding rules of the terminal back end that the stream tests do not
// reach: Alt+Return, UTF-8 text, kitty Ctrl-C, modified function and cursor
// keys, and the end of a pending escape; and the Windows console's key
// events, which carry the Shift state themselves.
#include "dosio/dosio.h"
#include "dosio/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dosio = numora::dosio;

namespace {

// Expected and decoded keys are compared whole, code and flags together, through the defaulted
// equality. The code is laid out as the BIOS does it, scan code in the high byte and character in
// the low one: 0x1C0D is scan code 1Ch with carriage return.
struct Key {
    std::uint16_t code;
    std::uint8_t flags;
    bool operator==(const Key&) const = default;
};

// Feeds the bytes one at a time through a decoder made for this call, so no half-read sequence or
// paste state reaches the next case. With `flush` the end of the text counts as the pause after
// which a pending escape is settled.
std::vector<Key> Decode(const std::string& bytes, bool terminal, bool flush = true)
{
    dosio::KeyDecoder decoder;
    decoder.terminal = terminal;
    std::vector<Key> keys;
    for (char c : bytes) {
        // One byte can give up to two keys. The return value says how many entries were filled,
        // and the rest are not looked at.
        std::array<dosio::HostKey, 2> out;
        int n = dosio::FeedKeyByte(decoder, static_cast<std::uint8_t>(c), out);
        for (int i = 0; i < n; ++i)
            keys.push_back(
                {out[static_cast<std::size_t>(i)].code, out[static_cast<std::size_t>(i)].flags});
    }
    // A lone ESC becomes the Escape key 0x011B here, while the cut-off "ESC [ 1 ;" gives nothing.
    // `last` is read just when the call returns 1.
    dosio::HostKey last;
    if (flush && dosio::FlushKeyDecoder(decoder, last) == 1)
        keys.push_back({last.code, last.flags});
    return keys;
}

// Terminal sequences don't say which Shift key is down, so Shift is expected as the left one.
constexpr std::uint8_t Shift = dosio::LeftShiftBit;

TEST(Keys, TerminalSequences)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    };
    // The modifier parameter is one more than a bit sum of Shift 1, Alt 2 and Ctrl 4. In "1;5C"
    // that is 5 - 1 = 4, Ctrl with Right; in "13;3u" it is 3 - 1 = 2, Alt with Return. The final R
    // has two meanings: "1;2R" is Shift+F3, but "12;40R" is a cursor report and must not type a
    // key.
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

// Between CSI 200~ and CSI 201~ text and line ends are keys marked pasted
// (CR LF one Return), and nothing else is a key: no Tab, Backspace,
// Escape or pasted escape sequence. Outside a paste the rules are as ever.
TEST(Keys, ABracketedPasteTypesTextAndLineEndsOnly)
{
    constexpr std::uint8_t Pasted = dosio::PastedKeyBit;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    };
    // In the first text CR LF gives one Return and the lone LF another, so two Returns are
    // expected. In the second, the ESC before 'c' is dropped but 'c' stays, and ESC [ A goes as a
    // whole. That literal is split because 'c' is a hex digit and would otherwise be read into the
    // escape code.
    const Case cases[] = {
        {"text and line ends",
         "\x1b[200~1+2\r\n3\n\x1b[201~",
         {{'1', Pasted},
          {'+', Pasted},
          {'2', Pasted},
          {0x1C0D, Pasted},
          {'3', Pasted},
          {0x1C0D, Pasted}}},
        {"control bytes do nothing",
         "\x1b[200~a\tb\x08\x7f\x03\x1b"
         "c\x1b[A\x1b[201~",
         {{'a', Pasted}, {'b', Pasted}, {'c', Pasted}}},
        {"utf-8 sigma", "\x1b[200~\xce\xa3\x1b[201~", {{0x00E4, Pasted}}},
        {"typed keys after the paste",
         "\x1b[200~x\x1b[201~\t\x1b[A",
         {{'x', Pasted}, {0x0F09, 0}, {0x4800, 0}}},
        {"an escape at the end is no key", "\x1b[200~x\x1b", {{'x', Pasted}}},
    };
    // The last case ends inside the paste with an ESC pending; the flush gives no key there,
    // though the same flush outside a paste gives Escape.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.bytes, true), c.keys);
    }
    // The stream rules know no paste: its sequences are dropped, the bytes
    // between them are keys as typed.
    EXPECT_EQ(Decode("\x1b[200~\t\x1b[201~", false), (std::vector<Key>{{0x0F09, 0}}));
}

TEST(Keys, StreamRulesTakeEachByteAsItIs)
{
    // Two keys here, where the terminal rules make one Shift+Return of the same two bytes.
    EXPECT_EQ(Decode("\x1b\r", false), (std::vector<Key>{{0x011B, 0}, {0x1C0D, 0}}));
    // No UTF-8 decoding takes place: each of the two bytes becomes the low byte of its own key,
    // where the terminal rules give one sigma.
    EXPECT_EQ(Decode("\xce\xa3", false), (std::vector<Key>{{0x00CE, 0}, {0x00A3, 0}}));
    // The LF right after a CR belongs to it, and the second LF is a Return of its own, so three
    // bytes give two keys.
    EXPECT_EQ(Decode("\r\n\n", false), (std::vector<Key>{{0x1C0D, 0}, {0x1C0D, 0}}));
    EXPECT_EQ(Decode("~\x7f\x08", false),
              (std::vector<Key>{{'~', 0}, {0x0E08, 0}, {0x0E08, 0}})); // DEL is Backspace
    // The length is passed because a string built from the literal alone would end at the NUL. The
    // NUL byte itself gives no key.
    EXPECT_EQ(Decode(std::string("a\0b", 3), false), (std::vector<Key>{{'a', 0}, {'b', 0}}));
}

// Console key events as the Windows console reports them: every key gives
// the code and flags its terminal sequence gives, Shift+Return included.
TEST(Keys, ConsoleKeyEvents)
{
    using dosio::ConsoleKeyEvent;
    // These are the console's own state bits, which go into the event. The expected flags use the
    // other set, such as Shift and CtrlBit.
    constexpr std::uint32_t ShiftState = dosio::ConsoleShift;
    constexpr std::uint32_t Ctrl = dosio::ConsoleLeftCtrl;
    constexpr std::uint32_t Alt = dosio::ConsoleLeftAlt;
    // Windows reports AltGr as right Alt together with left Ctrl. A character typed with it is
    // plain text, so the '@' below is expected without the Ctrl and Alt flags.
    constexpr std::uint32_t AltGr = dosio::ConsoleRightAlt | dosio::ConsoleLeftCtrl;
    constexpr std::uint32_t Enhanced = 0x0100; // reported for the grey keys: no effect
    // An event is written as key down, virtual key code, UTF-16 character and control state. Where
    // `gives_key` is false the key is left empty and not compared.
    struct Case {
        const char* name;
        ConsoleKeyEvent event;
        bool gives_key;
        Key key;
    };
    // Function keys change their scan code with the modifier. F1 to F10 start at 3Bh plain, 54h
    // with Shift and 68h with Alt, so Shift+F3 is 54h + 2 = 56h and Alt+F5 is 68h + 4 = 6Ch. Key
    // releases are ignored except that of Alt (12h) carrying a character, which is how a code
    // typed on the keypad arrives.
    const Case cases[] = {
        {"letter", {true, 'A', u'a', 0}, true, {'a', 0}},
        {"shifted letter", {true, 'A', u'A', ShiftState}, true, {'A', Shift}},
        {"return", {true, 0x0D, u'\r', 0}, true, {0x1C0D, 0}},
        {"shift+return", {true, 0x0D, u'\r', ShiftState}, true, {0x1C0D, Shift}},
        {"alt+return as shift+return",
         {true, 0x0D, u'\r', Alt},
         true,
         {0x1C0D, Shift | dosio::AltBit}},
        {"shift+tab", {true, 0x09, u'\t', ShiftState}, true, {0x0F00, Shift}},
        {"tab", {true, 0x09, u'\t', 0}, true, {0x0F09, 0}},
        {"backspace", {true, 0x08, u'\b', 0}, true, {0x0E08, 0}},
        {"escape", {true, 0x1B, 0x1B, 0}, true, {0x011B, 0}},
        {"up", {true, 0x26, 0, Enhanced}, true, {0x4800, 0}},
        {"keypad up without num lock", {true, 0x26, 0, 0}, true, {0x4800, 0}},
        {"ctrl+right", {true, 0x27, 0, Ctrl | Enhanced}, true, {0x7400, dosio::CtrlBit}},
        {"home", {true, 0x24, 0, 0}, true, {0x4700, 0}},
        {"end", {true, 0x23, 0, 0}, true, {0x4F00, 0}},
        {"page down", {true, 0x22, 0, 0}, true, {0x5100, 0}},
        {"insert", {true, 0x2D, 0, 0}, true, {0x5200, 0}},
        {"delete", {true, 0x2E, 0, 0}, true, {0x5300, 0}},
        {"f1", {true, 0x70, 0, 0}, true, {0x3B00, 0}},
        {"shift+f3", {true, 0x72, 0, ShiftState}, true, {0x5600, Shift}},
        {"alt+f5", {true, 0x74, 0, Alt}, true, {0x6C00, dosio::AltBit}},
        {"ctrl+f12", {true, 0x7B, 0, Ctrl}, true, {0x8A00, dosio::CtrlBit}},
        {"ctrl+c", {true, 'C', 0x03, Ctrl}, true, {0x2E03, dosio::CtrlBit}},
        {"ctrl+a", {true, 'A', 0x01, Ctrl}, true, {0x0001, dosio::CtrlBit}},
        {"altgr character", {true, 'Q', u'@', AltGr}, true, {'@', 0}},
        {"sigma", {true, 0, u'\u03A3', 0}, true, {0x00E4, 0}},
        {"box drawing", {true, 0, u'\u2500', 0}, true, {0x00C4, 0}},
        {"keypad character on alt release", {false, 0x12, u'\u00E9', 0}, true, {0x0082, 0}},
        {"key release", {false, 'A', u'a', 0}, false, {}},
        {"alt release without a character", {false, 0x12, 0, 0}, false, {}},
        {"lone shift", {true, 0x10, 0, ShiftState}, false, {}},
        {"lone ctrl", {true, 0x11, 0, Ctrl}, false, {}},
        {"caps lock", {true, 0x14, 0, 0}, false, {}},
        {"character beyond code page 437", {true, 0, u'\u20AC', 0}, false, {}},
        {"half of a surrogate pair", {true, 0, 0xD83D, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dosio::HostKey key;
        // A wrong answer ends the test at once, because the key below means something only if the
        // call gave one.
        ASSERT_EQ(dosio::TranslateConsoleKey(c.event, key), c.gives_key);
        if (c.gives_key) {
            EXPECT_EQ((Key{key.code, key.flags}), c.key);
        }
    }
}

} // namespace
