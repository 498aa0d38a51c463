// Token list operations: the node pool, appending, scanning, unlinking and
// the three finders that also detect an expression's structural errors.
#include "calc/engine/token_list.h"

#include "calc/engine/engine.h"
#include "calc/numeric/fault.h"

#include <algorithm>

namespace numora::engine {

NodeStore Nodes;

std::size_t NodePoolMark()
{
    return Nodes.used;
}

void ReleaseNodes(std::size_t mark)
{
    Nodes.used = mark;
}

void RaisePoolExhausted()
{
    numeric::RaiseFault(NodeStorageFault);
}

void RaiseEmptyRange()
{
    RaiseEvalError(0, EmptyRangeFault);
}

namespace {

// ScanForCode with the class given by its membership test.
template <typename In>
bool Scan(ListBounds bounds, TokenNode*& cursor, In in, bool forward, bool restart)
{
    TokenNode* limit = forward ? bounds.tail : bounds.head;
    if (restart)
        cursor = forward ? bounds.head : bounds.tail;
    else if (cursor != limit)
        cursor = forward ? cursor->next : cursor->prev;
    return ScanOn(bounds, cursor, in, forward);
}

// ScanForCode for the class of `mark`.
bool ScanForMark(ListBounds bounds, TokenNode*& cursor, std::uint8_t mark, bool forward,
                 bool restart)
{
    return Scan(bounds, cursor, HasMark(mark), forward, restart);
}

} // namespace

bool ScanForCode(ListBounds bounds, TokenNode*& cursor, const CodeClass& cls, bool forward,
                 bool restart)
{
    return Scan(
        bounds, cursor, [&cls](TokenCode code) { return cls.Has(code); }, forward, restart);
}

CalcNumber NextListValue(TokenNode*& cursor)
{
    CalcNumber value = cursor->value;
    if (cursor->next != nullptr)
        cursor = cursor->next->next;
    return value;
}

bool NoPairLeft(ListBounds bounds, bool stray_closing)
{
    TokenNode* stray = nullptr;
    if (stray_closing && ScanForMark(bounds, stray, ClosingMark, true, true))
        RaiseEvalError(stray->position, UnmatchedClosing);
    return false;
}

bool WalkToClosing(ListBounds bounds, TokenNode* opening, TokenNode*& closing,
                   const CodeMarks& marks, RangeMarks& inner)
{
    int depth = 1;
    // Node by node to the bracket that closes the opening one, or the tail,
    // gathering the marks of the codes on the way.
    std::uint8_t gathered = 0;
    closing = opening;
    while (closing != bounds.tail) {
        closing = closing->next;
        if (closing->code == TokenCode::Open)
            ++depth;
        else if (closing->code == TokenCode::Close && --depth == 0)
            break;
        gathered |= marks[static_cast<std::size_t>(closing->code)];
    }
    inner = {gathered, gathered, false, RangeMarks::NotKnown};
    if (depth != 0)
        RaiseEvalError(opening->position, UnmatchedOpening);
    if (closing == opening->next)
        RaiseEvalError(opening->position, EmptyBrackets);
    return true;
}

RangeMarks BracketPairing::Finish(PairingLevel& level, const CodeMarks& marks) const
{
    if (level.depth == 0)
        return {level.all, level.own, level.stray,
                static_cast<std::uint8_t>(std::min(level.openings, 255U))};
    // Unmatched "(": their codes count for the range, as its own.
    const std::uint8_t open_marks = marks[static_cast<std::size_t>(TokenCode::Open)];
    for (; level.depth > 0; --level.depth) {
        auto inner = static_cast<std::uint8_t>(open_marks | level.all);
        level.all = static_cast<std::uint8_t>(outer_all[level.depth - 1] | inner);
        level.own = static_cast<std::uint8_t>(outer_own[level.depth - 1] | inner);
    }
    return {level.all, level.own, level.stray, RangeMarks::NotKnown};
}

RangeMarks PairBrackets(ListBounds bounds, const CodeMarks& marks)
{
    static BracketPairing pairing; // kept: its stacks need no clearing
    PairingLevel level;
    for (TokenNode* node = bounds.head;; node = node->next) {
        pairing.Add(level, node, marks);
        if (node == bounds.tail)
            break;
    }
    return pairing.Finish(level, marks);
}

} // namespace numora::engine
