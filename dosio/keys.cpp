// Host input bytes to BIOS key codes: plain bytes, ESC sequences of xterm,
// VT220, SS3 and the linux console, kitty CSI u and xterm modifyOtherKeys.
#include "dosio/keys.h"

#include "dosio/dosio.h"

#include <algorithm>
#include <string_view>

namespace numora::dosio {

namespace {

// A character code leaves the scan half zero ('a' is 0061h), while constants such as KeyReturn
// (1C0Dh) bring both halves.
HostKey Plain(std::uint16_t code, std::uint8_t flags = 0)
{
    return {code, flags};
}

// Modifier parameter of a sequence (1 + Shift 1, Alt 2, Ctrl 4) as flag bits.
std::uint8_t ModifierFlags(unsigned modifiers)
{
    // A missing parameter reads as 0 and means the same as 1, no modifiers; without the test 0 - 1
    // would wrap and set every bit. Example: 6 gives 5, Shift and Ctrl. Bits above Ctrl are
    // ignored.
    unsigned bits = modifiers > 0 ? modifiers - 1 : 0;
    std::uint8_t flags = 0;
    if ((bits & 1) != 0)
        flags |= LeftShiftBit;
    if ((bits & 2) != 0)
        flags |= AltBit;
    if ((bits & 4) != 0)
        flags |= CtrlBit;
    return flags;
}

// Cursor and editing keys: scan code plain, with Ctrl, with Alt.
struct EditKey {
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};
constexpr EditKey Up{0x48, 0x8D, 0x98};
constexpr EditKey Down{0x50, 0x91, 0xA0};
constexpr EditKey Right{0x4D, 0x74, 0x9D};
constexpr EditKey Left{0x4B, 0x73, 0x9B};
constexpr EditKey Home{0x47, 0x77, 0x97};
constexpr EditKey End{0x4F, 0x75, 0x9F};
constexpr EditKey PgUp{0x49, 0x84, 0x99};
constexpr EditKey PgDn{0x51, 0x76, 0xA1};
constexpr EditKey Insert{0x52, 0x92, 0xA2};
constexpr EditKey Delete{0x53, 0x93, 0xA3};

// The scan code goes in the high byte over a zero character, the mark of an extended key. Ctrl
// wins over Alt, and Shift changes the flags but not the code. Example: Left with modifiers 5 has
// the Ctrl bit, so the code is 7300h.
HostKey Edit(EditKey key, unsigned modifiers)
{
    std::uint8_t flags = ModifierFlags(modifiers);
    std::uint8_t scan = key.plain;
    if ((flags & CtrlBit) != 0)
        scan = key.ctrl;
    else if ((flags & AltBit) != 0)
        scan = key.alt;
    return Plain(static_cast<std::uint16_t>(scan << 8), flags);
}

// F1..F12 (index 0..11) with Shift, Ctrl or Alt as the BIOS numbers them.
HostKey Function(int index, unsigned modifiers)
{
    std::uint8_t flags = ModifierFlags(modifiers);
    // Alt wins over Ctrl and Ctrl over Shift, unlike Edit, where Ctrl comes first. The flags still
    // carry all the modifiers that were held.
    int variant = (flags & AltBit) != 0         ? 3
                  : (flags & CtrlBit) != 0      ? 2
                  : (flags & LeftShiftBit) != 0 ? 1
                                                : 0;
    int scan = 0;
    if (index < 10) {
        // Scan codes of F1, one base for each variant; F2 to F10 follow without a gap. Example:
        // Ctrl+F3 is 5Eh + 2 = 60h, code 6000h.
        constexpr int Base[4] = {0x3B, 0x54, 0x5E, 0x68};
        scan = Base[variant] + index;
    } else {
        // F11 and F12 lie outside the runs of F1..F10 and go up in pairs. Example: Shift+F12 is
        // 87h + 11 - 10 = 88h.
        constexpr int Base[4] = {0x85, 0x87, 0x89, 0x8B};
        scan = Base[variant] + index - 10;
    }
    return Plain(static_cast<std::uint16_t>(scan << 8), flags);
}

// A key named by its Unicode code point (kitty CSI u, modifyOtherKeys).
bool CodepointKey(unsigned cp, unsigned modifiers, HostKey& key)
{
    std::uint8_t flags = ModifierFlags(modifiers);
    switch (cp) {
    case 13:
    case 57414: // keypad Enter
        if ((flags & AltBit) != 0)
            flags |= LeftShiftBit; // Alt+Return stands in for Shift+Return, however sent
        key = Plain(KeyReturn, flags);
        return true;
    case 27:
        key = Plain(KeyEscape, flags);
        return true;
    case 9:
        // Shift+Tab has a code of its own with no character; Ctrl and Alt leave Tab's code alone
        // and show in the flags.
        key = Plain((flags & LeftShiftBit) != 0 ? KeyShiftTab : KeyTab, flags);
        return true;
    case 8:
    case 127:
        key = Plain(KeyBackspace, flags);
        return true;
    default:
        break;
    }
    // The keypad digits have private code points in a row, so 57404 becomes '5'. This must come
    // before the printable test below, which then makes the key.
    if (cp >= 57399 && cp <= 57408) // keypad digits
        cp = '0' + (cp - 57399);
    bool letter = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    // The low five bits give the control character for either case: 'a' (61h) and 'A' (41h) both
    // give 1. Ctrl+C takes KeyCtrlC, so it has the same code as the raw byte 03h in GroundByte.
    if ((flags & CtrlBit) != 0 && letter) {
        std::uint8_t ch = static_cast<std::uint8_t>(cp & 0x1F);
        key = Plain(ch == 3 ? KeyCtrlC : ch, flags);
        return true;
    }
    // Ctrl with a digit or sign, and Alt with any printable character, keep the character's own
    // code; the modifier is seen in the flags alone.
    if (cp >= 0x20 && cp < 0x7F) {
        key = Plain(static_cast<std::uint16_t>(cp), flags);
        return true;
    }
    // The range test matters for UTF-8 input: F4 BF BF BF decodes to 13FFFFh, past the last code
    // point. A result of 0 means there is no such character, and the event gives no key.
    std::uint8_t ch = cp < 0x110000 ? Cp437FromUnicode(static_cast<char32_t>(cp)) : 0;
    if (ch == 0)
        return false;
    key = Plain(ch, flags);
    return true;
}

// Applied after each digit, so a long run of digits stays at the limit instead of overflowing and
// wrapping round to a number that names a key.
constexpr unsigned ParamLimit = 0x10FFFF;

// Splits "p1;p2;p3" (sub-parameters after ':' ignored); missing ones are 0.
// False when the text holds private markers or intermediates.
bool Params(const KeyDecoder& d, std::array<unsigned, 3>& params)
{
    params = {0, 0, 0};
    std::size_t index = 0;
    bool in_sub = false;
    // Starts at 1 because text[0] is the introducer, '[' or 'O'. Example: "[1;5" gives {1, 5, 0},
    // and "[97:65;5" gives {97, 5, 0}.
    for (std::size_t i = 1; i < d.length; ++i) {
        char c = d.text[i];
        if (c >= '0' && c <= '9') {
            if (!in_sub && index < params.size())
                params[index] =
                    std::min(params[index] * 10 + static_cast<unsigned>(c - '0'), ParamLimit);
        } else if (c == ';') {
            // The index may run past the third parameter; the size test above then ignores the
            // digits, and the sequence still counts as well formed.
            ++index;
            in_sub = false;
        } else if (c == ':') {
            in_sub = true;
        } else {
            return false;
        }
    }
    return true;
}

// Final letters shared by CSI and SS3 sequences; the callers differ in which parameter holds the
// modifiers. False leaves `key` untouched.
bool LetterKey(char final, unsigned modifiers, HostKey& key)
{
    switch (final) {
    case 'A':
        key = Edit(Up, modifiers);
        return true;
    case 'B':
        key = Edit(Down, modifiers);
        return true;
    case 'C':
        key = Edit(Right, modifiers);
        return true;
    case 'D':
        key = Edit(Left, modifiers);
        return true;
    case 'H':
        key = Edit(Home, modifiers);
        return true;
    case 'F':
        key = Edit(End, modifiers);
        return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        key = Function(final - 'P', modifiers);
        return true;
    default:
        return false;
    }
}

// The number before '~' names the key. Home and End each have two numbers, as terminals differ in
// which they send.
bool TildeKey(unsigned number, unsigned modifiers, HostKey& key)
{
    switch (number) {
    case 1:
    case 7:
        key = Edit(Home, modifiers);
        return true;
    case 2:
        key = Edit(Insert, modifiers);
        return true;
    case 3:
        key = Edit(Delete, modifiers);
        return true;
    case 4:
    case 8:
        key = Edit(End, modifiers);
        return true;
    case 5:
        key = Edit(PgUp, modifiers);
        return true;
    case 6:
        key = Edit(PgDn, modifiers);
        return true;
    default:
        break;
    }
    // The place in the table is the function key's index; the numbers skip 16 and 22, so they
    // can't be computed by subtraction. Example: 17 is at index 5, F6.
    constexpr unsigned FunctionNumbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i) {
        if (FunctionNumbers[i] == number) {
            key = Function(i, modifiers);
            return true;
        }
    }
    return false;
}

// A complete sequence (text after ESC, then `final`) as a key.
bool DecodeSequence(const KeyDecoder& d, char final, HostKey& key)
{
    // `text` holds just the beginning of such a sequence, so its parameters could name the wrong
    // key.
    if (d.overlong)
        return false;
    // Must come before Params, which refuses the second '['. Example: ESC [ [ C is index 2, F3;
    // modifiers 1 stands for none.
    if (d.length >= 2 && d.text[1] == '[') { // linux console F1..F5: ESC [ [ A..E
        if (d.length != 2 || final < 'A' || final > 'E')
            return false;
        key = Function(final - 'A', 1);
        return true;
    }
    std::array<unsigned, 3> p{};
    if (!Params(d, p))
        return false;
    if (d.text[0] == 'O') { // SS3, an optional modifier digit before the final
        if (final == 'M')
            return CodepointKey(13, p[0], key);
        if (final >= 'j' && final <= 'y') {
            // Sixteen characters for the finals 'j' to 'y', in order: 'p' is six after 'j' and
            // gives '0'. A modifier digit is not used for these keys.
            constexpr char Keypad[] = "*+,-./0123456789";
            key = Plain(static_cast<std::uint8_t>(Keypad[final - 'j']));
            return true;
        }
        return LetterKey(final, p[0], key);
    }
    switch (final) {
    // The two protocols order their parameters differently. Ctrl+a is CSI 97;5u here, but CSI
    // 27;5;97~ in the next case, where 27 is the marker, the modifiers come second and the code
    // point third.
    case 'u':
        return CodepointKey(p[0], p[1], key);
    case '~':
        if (p[0] == 27)
            return CodepointKey(p[2], p[1], key);
        return TildeKey(p[0], p[1], key);
    case 'Z':
        key = Plain(KeyShiftTab, LeftShiftBit);
        return true;
    case 'R': // a late cursor position report (row;col R) is no F3
        if (p[0] > 1)
            return false;
        return LetterKey(final, p[1], key);
    default:
        // The modifiers are the second parameter, so CSI 1;2A is Shift+Up; with none given, p[1]
        // is 0 and the key is plain.
        return LetterKey(final, p[1], key);
    }
}

// Returns to the ground state and forgets the collected sequence. `paste`, `after_cr`, `terminal`
// and `utf8_value` are kept on purpose: callers rely on the paste going on and on reading the
// decoded value afterwards.
void Reset(KeyDecoder& d)
{
    d.state = KeyDecoder::State::Ground;
    d.length = 0;
    d.overlong = false;
    d.utf8_left = 0;
}

int GroundByte(KeyDecoder& d, std::uint8_t byte, HostKey& key)
{
    std::uint16_t code = 0;
    // Zero is a result too: an LF swallowed after a CR. Just -1 goes on to the cases below.
    if (int n = PlainKeyByte(d, byte, code); n >= 0) {
        key = Plain(code);
        return n;
    }
    // PlainKeyByte leaves this flag alone when it returns -1, so it is cleared here. Example: CR,
    // NUL, LF gives two Returns, since the LF no longer follows the CR directly.
    d.after_cr = false;
    switch (byte) {
    case 0x08:
    case 0x7F:
        key = Plain(KeyBackspace);
        return 1;
    case 0x09:
        key = Plain(KeyTab);
        return 1;
    case 0x03:
        key = Plain(KeyCtrlC, CtrlBit);
        return 1;
    case 0x1B:
        d.state = KeyDecoder::State::Escape;
        return 0;
    case 0x00:
        return 0;
    default:
        break;
    }
    if (d.terminal && byte >= 0x80) { // UTF-8 text
        // C0h and C1h could only start overlong forms, and F5h up lies past Unicode. These and
        // stray continuation bytes give no key.
        if (byte >= 0xC2 && byte <= 0xF4) {
            d.state = KeyDecoder::State::Utf8;
            // Counts the continuation bytes still to come; the next line keeps the lead byte's
            // payload bits. Example: C3h leaves one byte and the value 3, and A9h then makes (3 <<
            // 6) | 29h = E9h.
            d.utf8_left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
            d.utf8_value = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
        }
        return 0;
    }
    key = Plain(byte); // the control bytes without a key of their own
    return 1;
}

} // namespace

namespace {

// The sequence collected so far is `text` exactly.
bool SequenceIs(const KeyDecoder& d, std::string_view text)
{
    return !d.overlong && d.length == text.size() &&
           std::string_view(d.text.data(), d.length) == text;
}

// Declared ahead because FeedPasteByte passes text bytes on to it.
int FeedOutsidePaste(KeyDecoder& d, std::uint8_t byte, std::array<HostKey, 2>& keys);

// A byte inside a bracketed paste: text and line ends are keys, nothing else
// is; CSI 201~ ends the paste.
int FeedPasteByte(KeyDecoder& d, std::uint8_t byte, std::array<HostKey, 2>& keys)
{
    switch (d.state) {
    case KeyDecoder::State::Ground:
        // No Escape key comes from a paste; the state is entered so that the closing CSI 201~ can
        // be recognised.
        if (byte == 0x1B) {
            d.state = KeyDecoder::State::Escape;
            d.after_cr = false;
            return 0;
        }
        if ((byte < 0x20 && byte != 0x0D && byte != 0x0A) || byte == 0x7F) {
            d.after_cr = false;
            return 0;
        }
        // Text and line ends take the ordinary path, which also joins CR LF into one Return and
        // starts UTF-8 characters.
        return FeedOutsidePaste(d, byte, keys);
    case KeyDecoder::State::Utf8:
        return FeedOutsidePaste(d, byte, keys);
    case KeyDecoder::State::Escape:
        if (byte == '[') {
            d.state = KeyDecoder::State::Sequence;
            d.text[0] = '[';
            d.length = 1;
            d.overlong = false;
            return 0;
        }
        Reset(d); // a pasted ESC does nothing; the byte after it counts
        // The decoder is at ground now, so this goes one call deeper at most. Example: a pasted
        // ESC O A types 'O' and 'A', since SS3 is not collected here.
        return FeedPasteByte(d, byte, keys);
    case KeyDecoder::State::Sequence:
        break;
    }
    if (byte >= 0x20 && byte <= 0x3F) {
        if (d.length < d.text.size())
            d.text[d.length++] = static_cast<char>(byte);
        else
            d.overlong = true;
        return 0;
    }
    // Compared before Reset, which sets the length to 0 and would make the test fail.
    bool end = byte == '~' && SequenceIs(d, "[201");
    Reset(d);
    if (end) {
        d.paste = false;
        return 0;
    }
    if (byte >= 0x40 && byte <= 0x7E)
        return 0; // a pasted escape sequence does nothing
    return FeedPasteByte(d, byte, keys);
}

} // namespace

int FeedKeyByte(KeyDecoder& d, std::uint8_t byte, std::array<HostKey, 2>& keys)
{
    if (!d.paste)
        return FeedOutsidePaste(d, byte, keys);
    // The pasted mark is added here in one place, so the decoding functions need not know of it.
    // The bytes that complete the opening and closing sequences return no keys, so neither is
    // marked.
    int n = FeedPasteByte(d, byte, keys);
    for (int i = 0; i < n; ++i)
        keys[static_cast<std::size_t>(i)].flags |= PastedKeyBit;
    return n;
}

namespace {

int FeedOutsidePaste(KeyDecoder& d, std::uint8_t byte, std::array<HostKey, 2>& keys)
{
    switch (d.state) {
    case KeyDecoder::State::Ground:
        return GroundByte(d, byte, keys[0]);
    case KeyDecoder::State::Utf8:
        if (byte >= 0x80 && byte <= 0xBF) {
            d.utf8_value = (d.utf8_value << 6) | (byte & 0x3F);
            if (--d.utf8_left > 0)
                return 0;
            Reset(d);
            // Reset has kept `utf8_value`. Modifiers 1 means none; a character outside code page
            // 437 gives no key.
            return CodepointKey(d.utf8_value, 1, keys[0]) ? 1 : 0;
        }
        Reset(d); // broken UTF-8: dropped, this byte starts afresh
        return GroundByte(d, byte, keys[0]);
    case KeyDecoder::State::Escape:
        if (byte == '[' || byte == 'O') {
            d.state = KeyDecoder::State::Sequence;
            d.text[0] = static_cast<char>(byte);
            d.length = 1;
            d.overlong = false;
            return 0;
        }
        keys[0] = Plain(KeyEscape);
        if (d.terminal && byte == 0x0D) { // Alt+Return stands in for Shift+Return
            Reset(d);
            keys[0] = Plain(KeyReturn, LeftShiftBit);
            return 1;
        }
        // The state stays at Escape, so ESC ESC [ A gives Escape and then Up.
        if (d.terminal && byte == 0x1B)
            return 1; // the second ESC may start a sequence
        Reset(d);
        // This is the case that needs room for two keys: ESC x gives Escape and 'x'. Reset comes
        // first because GroundByte expects the ground state.
        return 1 + GroundByte(d, byte, keys[1]);
    case KeyDecoder::State::Sequence:
        break;
    }
    // '[' lies in the range of final bytes, so it is taken as part of the sequence just in this
    // one place, right after the introducer, for the linux console's F1..F5.
    bool linux_bracket = d.length == 1 && d.text[0] == '[' && byte == '[';
    if ((byte >= 0x20 && byte <= 0x3F) || linux_bracket) {
        if (d.length < d.text.size())
            d.text[d.length++] = static_cast<char>(byte);
        else
            d.overlong = true;
        return 0;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        if (byte == '~' && d.terminal && SequenceIs(d, "[200")) {
            Reset(d);
            d.after_cr = false;
            d.paste = true; // a bracketed paste begins
            return 0;
        }
        HostKey key;
        // Decoded before Reset clears the length. An unknown sequence is used up whole, so its
        // parameters don't appear as typed text.
        bool known = DecodeSequence(d, static_cast<char>(byte), key);
        Reset(d);
        d.after_cr = false;
        if (!known)
            return 0;
        keys[0] = key;
        return 1;
    }
    Reset(d); // cut off by a byte no sequence holds: dropped, the byte counts
    return GroundByte(d, byte, keys[0]);
}

} // namespace

int FlushKeyDecoder(KeyDecoder& d, HostKey& key)
{
    // Read before Reset changes the state. Inside a paste a pending ESC gives nothing, and the
    // paste itself goes on, as Reset keeps its flag.
    bool escape = d.state == KeyDecoder::State::Escape && !d.paste;
    Reset(d);
    if (!escape)
        return 0;
    key = Plain(KeyEscape);
    return 1;
}

bool TranslateConsoleKey(const ConsoleKeyEvent& event, HostKey& key)
{
    // Alt held down while digits are typed on the keypad gives the
    // character when Alt is released.
    constexpr std::uint16_t AltKey = 0x12;
    // Releases type nothing, except that of Alt, which may carry a character composed on the
    // keypad; the next test drops an Alt release without one.
    if (!event.key_down && event.virtual_key != AltKey)
        return false;
    if (!event.key_down && event.character == 0)
        return false;
    std::uint32_t state = event.control_state;
    bool shift = (state & ConsoleShift) != 0;
    bool ctrl = (state & (ConsoleLeftCtrl | ConsoleRightCtrl)) != 0;
    bool alt = (state & (ConsoleLeftAlt | ConsoleRightAlt)) != 0;
    // Written as a sequence's modifier parameter, so the same helpers serve both kinds of input.
    // Example: Shift+Ctrl is 1 + 1 + 4 = 6, which ModifierFlags turns back into the two flag bits.
    unsigned modifiers = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
    std::uint16_t vk = event.virtual_key;
    constexpr std::uint16_t F1 = 0x70;
    constexpr std::uint16_t F12 = 0x7B;
    if (vk >= F1 && vk <= F12) {
        key = Function(vk - F1, modifiers);
        return true;
    }
    // Chosen by virtual key and not by character, so that modifiers can't change which key it is;
    // CodepointKey then applies the same rules as for a terminal, Alt+Return included.
    switch (vk) {
    case 0x08: // VK_BACK
        return CodepointKey(8, modifiers, key);
    case 0x09: // VK_TAB
        return CodepointKey(9, modifiers, key);
    case 0x0D: // VK_RETURN
        return CodepointKey(13, modifiers, key);
    case 0x1B: // VK_ESCAPE
        return CodepointKey(27, modifiers, key);
    case 0x21: // VK_PRIOR
        key = Edit(PgUp, modifiers);
        return true;
    case 0x22: // VK_NEXT
        key = Edit(PgDn, modifiers);
        return true;
    case 0x23: // VK_END
        key = Edit(End, modifiers);
        return true;
    case 0x24: // VK_HOME
        key = Edit(Home, modifiers);
        return true;
    case 0x25: // VK_LEFT
        key = Edit(Left, modifiers);
        return true;
    case 0x26: // VK_UP
        key = Edit(Up, modifiers);
        return true;
    case 0x27: // VK_RIGHT
        key = Edit(Right, modifiers);
        return true;
    case 0x28: // VK_DOWN
        key = Edit(Down, modifiers);
        return true;
    case 0x2D: // VK_INSERT
        key = Edit(Insert, modifiers);
        return true;
    case 0x2E: // VK_DELETE
        key = Edit(Delete, modifiers);
        return true;
    default:
        break;
    }
    bool letter = vk >= 'A' && vk <= 'Z';
    // The virtual key is passed because CodepointKey needs the letter, not the control character:
    // 'A' (41h) gives 1. Alt is excluded so that AltGr with a letter key reaches the character
    // path below.
    if (ctrl && !alt && letter) // Ctrl+letter: the console types the control character
        return CodepointKey(vk, modifiers, key);
    char16_t ch = event.character;
    if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) // none, or beyond code page 437
        return false;
    // Without this a letter typed with AltGr would still carry Ctrl, and CodepointKey would turn
    // it into a control character. Shift stays in the flags.
    if (ctrl && alt) // AltGr: the character is all the key says
        modifiers = 1 + (shift ? 1 : 0);
    return CodepointKey(ch, modifiers, key);
}

} // namespace numora::dosio
