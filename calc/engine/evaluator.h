// Priority evaluator: reduces a token list range in place, pass by pass,
// until only numbers (separated by commas where allowed) remain.
#pragma once

#include "calc/engine/token_list.h"

#include <cstdint>

namespace numora::engine {

// Deepest accepted bracket level; the next one fails with BracketsTooDeep.
constexpr std::uint8_t MaxBracketDepth = 40;

// Whether the evaluator takes its short paths: the commonest short ranges
// reduced at once (a number, a sign or function and a number, a number, an
// operator and a number) and the operators of the power, product and sum
// passes applied directly. Cleared, every range takes the passes and every
// operator ApplyInfix, the general forms the tests hold the short paths
// against. Set at start.
extern bool ShortPaths;

// Reduces `bounds` (depth 1 for the whole line) and returns the number of
// values left. `line_length` is the reformatted line's length. Reads and may
// switch off StatMode at depth 1. Raises every engine failure and the
// faults of the numeric operations. `passes`, when given, holds the passes
// the range's codes call for, as the bracket pass has them from the pairing
// of the brackets, saving a walk over the range.
std::uint8_t EvaluateTokens(ListBounds bounds, bool commas_allowed, std::uint8_t depth,
                            std::uint8_t line_length, const RangeMarks* passes = nullptr);

} // namespace numora::engine
