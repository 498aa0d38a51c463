// Input history: the entered lines, newest first, packed as length-prefixed
// entries in one fixed 2048-byte block and ended by a zero length byte.
#include "calc/console/console.h"

#include <algorithm>
#include <cstring>

namespace numora::console {

std::uint8_t HistoryBuffer[2048];

namespace {

constexpr std::uint16_t BufferSize = sizeof(HistoryBuffer);

// Whether the entry at `offset` holds exactly `line`.
bool EntryIs(std::uint16_t offset, const ShortText& line)
{
    std::uint8_t length = HistoryBuffer[offset];
    return length == line.length &&
           std::equal(HistoryBuffer + offset + 1, HistoryBuffer + offset + 1 + length,
                      line.chars.data() + 1);
}

// Number of the first entry equal to `line` from entry `n` at `offset` on,
// 0 when none.
std::uint16_t FindFrom(const ShortText& line, std::uint16_t n, std::uint16_t offset)
{
    for (; HistoryBuffer[offset] != 0; ++n) {
        if (EntryIs(offset, line))
            return n;
        offset = static_cast<std::uint16_t>(offset + HistoryBuffer[offset] + 1);
    }
    return 0;
}

} // namespace

std::uint16_t HistoryOffset(std::uint16_t n)
{
    std::uint16_t offset = 0;
    for (std::uint16_t i = 1; i < n && HistoryBuffer[offset] != 0; ++i)
        offset = static_cast<std::uint16_t>(offset + HistoryBuffer[offset] + 1);
    return offset;
}

ShortText HistoryLine(std::uint16_t n)
{
    std::uint16_t offset = HistoryOffset(n);
    std::uint8_t length = HistoryBuffer[offset];
    ShortText line;
    line.length = length;
    std::copy_n(HistoryBuffer + offset + 1, length, line.chars.data() + 1);
    return line;
}

void HistoryDelete(std::uint16_t n)
{
    std::uint16_t offset = HistoryOffset(n);
    if (HistoryBuffer[offset] == 0)
        return;
    std::uint16_t next = static_cast<std::uint16_t>(offset + HistoryBuffer[offset] + 1);
    std::memmove(HistoryBuffer + offset, HistoryBuffer + next, BufferSize - next);
}

void HistoryAdd(const ShortText& line)
{
    std::uint16_t size = static_cast<std::uint16_t>(line.length + 1);
    if (line.length == 0)
        return;
    // One overlapping move; the last `size` bytes fall off the end.
    std::memmove(HistoryBuffer + size, HistoryBuffer, BufferSize - size);
    HistoryBuffer[0] = line.length;
    std::copy_n(line.chars.data() + 1, line.length, HistoryBuffer + 1);
    // The entry that would reach the buffer's end goes whole, with all behind it.
    std::uint16_t offset = 0;
    while (HistoryBuffer[offset] != 0 && offset + HistoryBuffer[offset] + 1 < BufferSize)
        offset = static_cast<std::uint16_t>(offset + HistoryBuffer[offset] + 1);
    HistoryBuffer[offset] = 0;
}

std::uint16_t HistoryFind(const ShortText& line)
{
    return FindFrom(line, 1, 0);
}

// When no earlier copy exists, the walk that looked for one also found the
// first entry that the shifted block pushes to the buffer's end, so the
// entries are walked once instead of twice. Only the entries that stay are
// moved, and a line equal to the newest entry moves nothing: the block
// would come out as it is.
void HistoryStore(const ShortText& line)
{
    if (line.length == 0)
        return;
    int size = line.length + 1;
    // Up to the first entry that ends at or past `limit` once shifted.
    std::uint16_t cut = 0;
    std::uint16_t n = 1;
    for (int limit = BufferSize - size; HistoryBuffer[cut] != 0; ++n) {
        if (EntryIs(cut, line))
            break;
        int next = cut + HistoryBuffer[cut] + 1;
        if (next >= limit)
            break;
        cut = static_cast<std::uint16_t>(next);
    }
    std::uint16_t found = FindFrom(line, n, cut);
    if (found == 1)
        return;
    if (found != 0) {
        HistoryDelete(found);
        HistoryAdd(line);
        return;
    }
    std::memmove(HistoryBuffer + size, HistoryBuffer, cut);
    HistoryBuffer[0] = line.length;
    std::copy_n(line.chars.data() + 1, line.length, HistoryBuffer + 1);
    HistoryBuffer[cut + size] = 0;
}

} // namespace numora::console
