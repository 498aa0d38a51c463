// Internal to dosio: host input bytes to BIOS key codes, shared by the stream
// and terminal back ends (the terminal back end lists the sequences).
#pragma once

#include "dosio/code_page.h"

#include <array>
#include <cstdint>

namespace numora::dosio {

struct HostKey {
    std::uint16_t code = 0; // scan * 256 + character
    std::uint8_t flags = 0; // Shift (02h), Ctrl (04h), Alt (08h) bits it carried
};

// Keyboard flag bits beyond the two Shift bits of dosio.h.
constexpr std::uint8_t CtrlBit = 0x04;
constexpr std::uint8_t AltBit = 0x08;

// BIOS key codes used by the decoder and the tests.
constexpr std::uint16_t KeyReturn = 0x1C0D;
constexpr std::uint16_t KeyEscape = 0x011B;
constexpr std::uint16_t KeyBackspace = 0x0E08;
constexpr std::uint16_t KeyTab = 0x0F09;
constexpr std::uint16_t KeyShiftTab = 0x0F00;
constexpr std::uint16_t KeyCtrlC = 0x2E03;

struct KeyDecoder {
    enum class State : std::uint8_t { Ground, Escape, Sequence, Utf8 };
    State state = State::Ground;
    bool terminal = false; // terminal rules: UTF-8 text, ESC CR is Shift+Return
    bool after_cr = false; // the last byte was CR (an LF right after it is dropped)
    bool overlong = false; // the sequence outgrew `text`: dropped at its final byte
    bool paste = false;    // inside a bracketed paste (CSI 200~ .. CSI 201~)
    std::uint8_t length = 0;
    std::array<char, 32> text{}; // the sequence after ESC: '[' or 'O', parameters
    char32_t utf8_value = 0;
    std::uint8_t utf8_left = 0;
};

// The rule for a byte at the ground state that is a key of its own with no
// Shift, Ctrl or Alt: text (20h up but DEL; below 80h for a terminal, whose
// higher bytes are UTF-8) is the key of that code, CR is Return, and so is LF
// unless it follows a CR. Returns 1 with `code` set, 0 for an LF that follows
// a CR (dropped), each noting in `decoder` whether this byte was a CR, as
// FeedKeyByte does; -1 for any other byte, leaving `decoder` as it was. The
// decoder must be at its ground state.
inline int PlainKeyByte(KeyDecoder& decoder, std::uint8_t byte, std::uint16_t& code)
{
    if (byte >= 0x20 && byte != 0x7F && (byte < 0x80 || !decoder.terminal)) {
        decoder.after_cr = false;
        code = byte;
        return 1;
    }
    if (byte == 0x0D || byte == 0x0A) {
        const bool dropped = byte == 0x0A && decoder.after_cr;
        decoder.after_cr = byte == 0x0D;
        code = KeyReturn;
        return dropped ? 0 : 1;
    }
    return -1;
}

// The keyboard flag byte after a key that carried `key_flags`: the key's
// Shift, Ctrl and Alt bits replace the byte's own, the lock bits stay.
constexpr std::uint8_t KeyModifierBits = 0x0F;
constexpr std::uint8_t FlagsAfterKey(std::uint8_t flags, std::uint8_t key_flags)
{
    return static_cast<std::uint8_t>((flags & ~KeyModifierBits) | (key_flags & KeyModifierBits));
}

// Feeds one input byte. Returns the number of keys produced (0..2) into
// `keys`: ESC followed by a byte that starts no sequence gives Escape and
// that byte's key. Unknown and cut-off sequences give nothing. Between
// CSI 200~ and CSI 201~ (a bracketed paste) text and line ends are keys
// carrying PastedKeyBit (CR LF is one Return); other control bytes and
// escape sequences give nothing.
int FeedKeyByte(KeyDecoder& decoder, std::uint8_t byte, std::array<HostKey, 2>& keys);
// Input ended or paused (terminal: the lone-ESC timeout): a pending ESC
// becomes the Escape key (returns 1), a pending sequence is dropped.
int FlushKeyDecoder(KeyDecoder& decoder, HostKey& key);

// A key event of the Windows console (KEY_EVENT_RECORD): the virtual-key
// code, the UTF-16 unit it types (0: none) and the control-key state bits.
struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t virtual_key = 0;
    char16_t character = 0;
    std::uint32_t control_state = 0;
};
// Control-key state bits of the console.
constexpr std::uint32_t ConsoleRightAlt = 0x0001;
constexpr std::uint32_t ConsoleLeftAlt = 0x0002;
constexpr std::uint32_t ConsoleRightCtrl = 0x0004;
constexpr std::uint32_t ConsoleLeftCtrl = 0x0008;
constexpr std::uint32_t ConsoleShift = 0x0010;
// The BIOS key of a console key event, with the same codes and flags as the
// terminal's sequences give (Alt+Return is Shift+Return here too); false for
// an event that types no key (a release, a lone Shift, Ctrl or Alt, a lock
// key). A character typed with AltGr (Ctrl and Alt) is that character.
bool TranslateConsoleKey(const ConsoleKeyEvent& event, HostKey& key);
} // namespace numora::dosio
