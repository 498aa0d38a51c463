// Input history: the entered lines, newest first, kept as they would lie in
// one 2048-byte block of length-prefixed entries ended by a zero length
// byte: a new line goes to the front and the oldest entries that would no
// longer fit whole drop off. The text is held in a ring, oldest to newest,
// with one descriptor per entry, so storing a line writes only that line and
// nothing moves; a filter of the entries' hashes spares the search for an
// earlier copy when there is none.
#include "calc/console/console.h"
#include "calc/console/history_internal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace numora::console {

namespace {

// The entries take at most 2047 bytes of the block (their lengths, one
// length byte each, and the end byte after them), so the live text never
// fills half of the ring: a line that would cross the ring's end starts at
// its beginning instead and is never split.
constexpr std::uint16_t RingSize = 4096;
// Every entry takes two bytes of the block at least.
constexpr std::uint16_t EntrySlots = HistoryBlockSize / 2;
constexpr std::uint16_t FilterSize = 4096;

struct Entry {
    std::uint16_t start = 0; // in Text
    std::uint8_t length = 0;
    std::uint16_t hash = 0; // LineHash of the text
};

std::array<char, RingSize> Text;
std::array<Entry, EntrySlots> Entries;        // a ring, Oldest first
std::array<std::uint16_t, FilterSize> Filter; // entries per hash
std::uint16_t Oldest = 0;
std::uint16_t Count = 0;
std::uint16_t Used = 0; // block bytes of the entries: length + 1 each
std::uint16_t Head = 0; // where the next line's text goes

// A hash of a non-empty line from its length and its first and last eight
// characters (each characters array holds 256 bytes, so the loads stay
// inside it; bytes past the length are masked off).
std::uint16_t LineHash(const ShortText& line)
{
    const char* text = line.chars.data() + 1;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, text, sizeof head);
    if (line.length < sizeof head)
        head &= (std::uint64_t{1} << (8 * line.length)) - 1;
    else
        std::memcpy(&tail, text + line.length - sizeof tail, sizeof tail);
    std::uint64_t mixed = (head * 0x9E3779B97F4A7C15U) ^ (tail * 0xC2B2AE3D27D4EB4FU) ^ line.length;
    mixed *= 0xFF51AFD7ED558CCDU;
    return static_cast<std::uint16_t>(mixed >> 52);
}

// Entry `n`, 1 for the newest; n must be 1..Count.
const Entry& EntryAt(std::uint16_t n)
{
    return Entries[(Oldest + Count - n) % EntrySlots];
}

bool EntryIs(const Entry& entry, const ShortText& line, std::uint16_t hash)
{
    return entry.length == line.length && entry.hash == hash &&
           std::memcmp(Text.data() + entry.start, line.chars.data() + 1, line.length) == 0;
}

void DropOldest()
{
    const Entry& entry = Entries[Oldest];
    --Filter[entry.hash];
    Used = static_cast<std::uint16_t>(Used - entry.length - 1);
    Oldest = (Oldest + 1) % EntrySlots;
    --Count;
}

// The line to the front; the oldest entries that no longer fit drop first.
void Push(const char* text, std::uint8_t length, std::uint16_t hash)
{
    int size = length + 1;
    while (Used + size >= HistoryBlockSize)
        DropOldest();
    if (Head + length > RingSize)
        Head = 0;
    std::memcpy(Text.data() + Head, text, length);
    Entries[(Oldest + Count) % EntrySlots] = {Head, length, hash};
    ++Count;
    ++Filter[hash];
    Used = static_cast<std::uint16_t>(Used + size);
    Head = static_cast<std::uint16_t>(Head + length);
}

std::uint16_t Find(const ShortText& line, std::uint16_t hash)
{
    if (Filter[hash] == 0)
        return 0;
    for (std::uint16_t n = 1; n <= Count; ++n) {
        if (EntryIs(EntryAt(n), line, hash))
            return n;
    }
    return 0;
}

} // namespace

void HistoryClear()
{
    Filter.fill(0);
    Oldest = 0;
    Count = 0;
    Used = 0;
    Head = 0;
}

std::uint16_t HistoryOffset(std::uint16_t n)
{
    std::uint16_t offset = 0;
    for (std::uint16_t i = 1; i < n && i <= Count; ++i)
        offset = static_cast<std::uint16_t>(offset + EntryAt(i).length + 1);
    return offset;
}

ShortText HistoryLine(std::uint16_t n)
{
    ShortText line;
    n = std::max<std::uint16_t>(n, 1);
    if (n > Count)
        return line;
    const Entry& entry = EntryAt(n);
    line.length = entry.length;
    std::memcpy(line.chars.data() + 1, Text.data() + entry.start, entry.length);
    return line;
}

std::uint16_t HistoryFind(const ShortText& line)
{
    return line.length == 0 ? 0 : Find(line, LineHash(line));
}

// The entries are laid out afresh without entry `n`: deleting is rare (a
// line entered again), storing is not.
void HistoryDelete(std::uint16_t n)
{
    n = std::max<std::uint16_t>(n, 1);
    if (n > Count)
        return;
    const std::array<char, RingSize> text = Text;
    const std::array<Entry, EntrySlots> entries = Entries;
    std::uint16_t oldest = Oldest;
    std::uint16_t count = Count;
    HistoryClear();
    for (std::uint16_t i = 0; i < count; ++i) {
        if (i == count - n)
            continue;
        const Entry& entry = entries[(oldest + i) % EntrySlots];
        Push(text.data() + entry.start, entry.length, entry.hash);
    }
}

void HistoryAdd(const ShortText& line)
{
    if (line.length != 0)
        Push(line.chars.data() + 1, line.length, LineHash(line));
}

// A line equal to the newest entry leaves everything as it is; an earlier
// copy is deleted before the line goes to the front.
void HistoryStore(const ShortText& line)
{
    if (line.length == 0)
        return;
    std::uint16_t hash = LineHash(line);
    std::uint16_t found = Find(line, hash);
    if (found == 1)
        return;
    if (found != 0)
        HistoryDelete(found);
    Push(line.chars.data() + 1, line.length, hash);
}

} // namespace numora::console
