// The history block's own steps, which HistoryStore combines; here for the
// tests that hold the block's layout against them.
#pragma once

#include "calc/console/console.h"

#include <cstdint>

namespace numora::console {

// Where entry `n` (1 for the newest) would start in the history block; past
// the last entry, where the end byte would be.
std::uint16_t HistoryOffset(std::uint16_t n);
// Number of the first entry equal to `line` (exact bytes), 0 when none.
std::uint16_t HistoryFind(const ShortText& line);
// Adds `line` (unless empty) as the newest entry; the oldest entries that no
// longer fit drop first.
void HistoryAdd(const ShortText& line);

} // namespace numora::console
