// Stream back end (standard input or output not a terminal): each input byte
// is a keystroke, and standard output receives a transcript of the 80 x 25
// text screen (rows as they scroll off the top, then the final screen down
// to its last non-blank row; trailing blanks removed; "\n" after each row;
// code page 437 as UTF-8), with DOS handle 1 bytes passed through unchanged.
#include "base/byte_lanes.h"
#include "dosio/keys.h"
#include "dosio/machine.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace numora::dosio {

namespace {

constexpr std::size_t InputChunk = 1 << 16;
constexpr std::size_t FlushAt = 1 << 16;

// The chunk of input read last, up to InputEnd; its next byte is at
// Typed.next, which key reads also move over the bytes that are keys of their
// own (keeping Decoder as it would have been).
std::array<std::uint8_t, InputChunk> Input;
const std::uint8_t* InputEnd = Input.data();
bool InputEnded = false;
KeyDecoder Decoder;
TypedBytes Typed{Input.data(), Input.data(), &Decoder};
// A key decoded but not yet typed (ESC and a plain byte give two at once).
HostKey HeldKey;
bool KeyHeld = false;

// The transcript waiting to be written: a fixed buffer, so appending never
// allocates (the exit path may run from a signal handler). A row takes at
// most 3 bytes a cell and its "\n"; each glyph is copied whole (4 bytes, its
// length byte overwritten by what follows), a block of ASCII cells as 8 bytes.
static_assert(sizeof(Utf8Glyph) == 4);
constexpr std::size_t RowRoom = 255 * 3 + 1 + 7;
std::array<char, FlushAt + RowRoom> Output;
std::size_t OutputSize = 0;

void Flush()
{
    WriteFully(STDOUT_FILENO, Output.data(), OutputSize);
    OutputSize = 0;
}

char* AppendGlyphs(char* out, const std::uint8_t* cells, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Utf8Glyph& glyph = Cp437Utf8[cells[2 * i]];
        std::memcpy(out, &glyph, sizeof glyph);
        out += glyph.length;
    }
    return out;
}

// Eight cells at a time whose characters are all 20h..7Eh, which are their
// own UTF-8, leave as their eight character bytes in one store (a block may
// reach past `count` within the row's `columns`: only `count` bytes count);
// other blocks glyph by glyph.
char* AppendCells(char* out, const std::uint8_t* cells, std::size_t count, std::size_t columns)
{
    std::size_t i = 0;
    // A cell's character is the low byte of its word.
    constexpr bool ByWords = std::endian::native == std::endian::little;
    for (; ByWords && i < count && i + 8 <= columns; i += 8) {
        std::size_t cells_here = std::min<std::size_t>(count - i, 8);
        std::uint64_t chars = 0;
        std::uint64_t other = lanes::CellCharacters(cells + 2 * i, chars);
        if (cells_here < 8)
            other &= (std::uint64_t{1} << (8 * cells_here)) - 1;
        if (other != 0) {
            out = AppendGlyphs(out, cells + 2 * i, cells_here);
            continue;
        }
        std::memcpy(out, &chars, 8);
        out += cells_here;
    }
    if (i >= count)
        return out;
    return AppendGlyphs(out, cells + 2 * i, count - i);
}

void AppendRow(const std::uint8_t* cells, int columns)
{
    std::size_t end = static_cast<std::size_t>(RowTextLength(cells, columns));
    char* out =
        AppendCells(Output.data() + OutputSize, cells, end, static_cast<std::size_t>(columns));
    *out++ = '\n';
    OutputSize = static_cast<std::size_t>(out - Output.data());
    if (OutputSize >= FlushAt)
        Flush();
}

// Offers the rest of the chunk to key reads while no key is held back and no
// sequence is half decoded.
void OfferInput()
{
    bool open = !KeyHeld && Decoder.state == KeyDecoder::State::Ground;
    Typed.end = open ? InputEnd : Typed.next;
}

// Reads the next chunk of input, waiting up to `timeout_ms` (-1: no limit);
// false when nothing came (a signal woke the wait, the time ran out, or input
// ended).
bool ReadChunk(int timeout_ms = -1)
{
    Typed.end = Typed.next; // offered again once the chunk is in
    Flush();
    if (WaitHostInput(timeout_ms) != HostWait::Input)
        return false;
    ssize_t n = read(STDIN_FILENO, Input.data(), Input.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    if (n <= 0) {
        InputEnded = true;
        return false;
    }
    Typed.next = Typed.end = Input.data();
    InputEnd = Input.data() + n;
    return true;
}

// A key decoded from the bytes still buffered, or from the next chunk.
[[gnu::noinline]] bool DecodeBuffered()
{
    for (;;) {
        if (KeyHeld) {
            KeyHeld = false;
            StoreKey({HeldKey.code, HeldKey.flags});
            return true;
        }
        while (Typed.next < InputEnd) {
            std::array<HostKey, 2> keys;
            int n = FeedKeyByte(Decoder, *Typed.next++, keys);
            if (n > 0) {
                StoreKey({keys[0].code, keys[0].flags});
                if (n == 2) {
                    HeldKey = keys[1];
                    KeyHeld = true;
                }
                return true;
            }
        }
        if (InputEnded) {
            HostKey key;
            if (FlushKeyDecoder(Decoder, key) == 0)
                return false;
            StoreKey({key.code, key.flags});
            return true;
        }
        if (!ReadChunk() && !InputEnded)
            return true; // woken by a signal: let the caller serve it
    }
}

bool PumpBuffered()
{
    bool typed = DecodeBuffered();
    OfferInput();
    return typed;
}

// Keys are typed one at a time, when a read finds the buffer empty, so a
// program that drops type-ahead still sees every byte of the input. Text
// between sequences is most of the input: a byte that is a key of its own is
// typed by the decoder's rule for such bytes, without the whole decoder (and
// mostly without this call: key reads take such bytes from Typed themselves).
bool TypePlainKey(BufferedKey& key)
{
    if (KeyHeld || Decoder.state != KeyDecoder::State::Ground)
        return false;
    for (; Typed.next < InputEnd; ++Typed.next) {
        int keys = PlainKeyByte(Decoder, *Typed.next, key.code);
        if (keys < 0)
            return false;
        if (keys > 0) {
            ++Typed.next;
            key.flags = 0;
            return true;
        }
    }
    return false;
}

bool Pump(bool wait)
{
    if (!wait)
        return true;
    if (BufferedKey key; TypePlainKey(key)) {
        StoreKey(key);
        return true;
    }
    return PumpBuffered();
}

// A bounded wait for a parent that serves a child meanwhile: when a key comes
// within `milliseconds`, it is typed into the buffer as a read would take it.
// False when input has ended.
bool WaitKey(int milliseconds)
{
    bool more = true;
    if (!KeyHeld && Typed.next == InputEnd && !InputEnded && !ReadChunk(milliseconds))
        more = !InputEnded;
    else
        more = DecodeBuffered();
    OfferInput();
    return more;
}

// DOS writes are not buffered: the bytes leave at once, after the rows
// that scrolled off before them.
void PassThrough(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() <= Output.size() - OutputSize) {
        if (!bytes.empty())
            std::memcpy(Output.data() + OutputSize, bytes.data(), bytes.size());
        OutputSize += bytes.size();
        Flush();
        return;
    }
    Flush();
    WriteFully(STDOUT_FILENO, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void FinalScreen()
{
    const std::uint8_t* page = ActivePageBytes();
    std::size_t row_bytes = static_cast<std::size_t>(Video.columns) * 2;
    int last = Video.rows - 1;
    while (last >= 0 && RowText(page + last * row_bytes, Video.columns).empty())
        --last;
    for (int row = 0; row <= last; ++row)
        AppendRow(page + row * row_bytes, Video.columns);
    Flush();
    ReportWriteFailure();
}

} // namespace

void AttachStreams()
{
    Backend backend;
    backend.input.pump_input = Pump;
    backend.input.type_key = TypePlainKey;
    backend.input.wait_input = WaitKey;
    backend.input.typed_bytes = [] { return &Typed; };
    backend.screen.row_scrolled_off = AppendRow;
    backend.handles.write_standard_output = PassThrough;
    backend.exit.begin_exit = BlockHostSignals;
    backend.exit.detach = FinalScreen;
    backend.end_process = EndHostProcess;
    InitMachine(backend);
    Typed.next = InputEnd = Input.data();
    InputEnded = false;
    Decoder = KeyDecoder{};
    KeyHeld = false;
    OfferInput();
    OutputSize = 0;
    ForgetWriteFailures();
    InstallHostSignals();
}

} // namespace numora::dosio
