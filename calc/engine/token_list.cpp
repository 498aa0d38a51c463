// Token list operations: the node pool, appending, scanning, unlinking and
// the three finders that also detect an expression's structural errors.
#include "calc/engine/token_list.h"

#include "calc/engine/engine.h"
#include "calc/numeric/fault.h"

namespace numora::engine {
namespace {

bool IsNumber(const TokenNode* node)
{
    return node->code == TokenCode::Number;
}

// The position reported for "what follows `node`": the next node's, or the
// end of the reformatted line when nothing follows.
std::uint8_t PositionAfter(const TokenNode* node, std::uint8_t line_length)
{
    return node->next != nullptr ? node->next->position : line_length;
}

} // namespace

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

namespace {

// From `cursor` on towards the tail (forward) or head until a code for which
// `in` holds, or the end; true when found.
template <typename In> bool ScanOn(ListBounds bounds, TokenNode*& cursor, In in, bool forward)
{
    TokenNode* limit = forward ? bounds.tail : bounds.head;
    while (!in(cursor->code) && cursor != limit)
        cursor = forward ? cursor->next : cursor->prev;
    return in(cursor->code);
}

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

constexpr CodeClass FactorialClass = CodeRange(TokenCode::Factorial, TokenCode::Factorial);
constexpr CodeClass PowerClass = CodeRange(TokenCode::Power, TokenCode::Power);
constexpr CodeClass ProductClass = CodeRange(TokenCode::Times, TokenCode::Modulo);
constexpr CodeClass SumClass = CodeRange(TokenCode::Plus, TokenCode::Minus);

// The classes the finders scan for, a bit each in FinderMarks, so that the
// test of a node is one byte of a table.
constexpr std::array<CodeClass, 8> FinderClasses = {
    OpeningCodes,   ClosingCodes, SingleArgCodes, OperandStopCodes,
    FactorialClass, PowerClass,   ProductClass,   SumClass,
};
constexpr std::uint8_t OpeningMark = 1U << 0;
constexpr std::uint8_t ClosingMark = 1U << 1;
constexpr std::uint8_t SingleArgMark = 1U << 2;
constexpr std::uint8_t OperandStopMark = 1U << 3;
constexpr std::uint8_t FactorialMark = 1U << 4;
constexpr std::uint8_t PowerMark = 1U << 5;
constexpr std::uint8_t ProductMark = 1U << 6;
constexpr std::uint8_t SumMark = 1U << 7;

constexpr CodeMarks FinderMarks = MarksOf(FinderClasses);

// The membership test of the class of `mark`.
auto HasMark(std::uint8_t mark)
{
    return [mark](TokenCode code) {
        return (FinderMarks[static_cast<std::size_t>(code)] & mark) != 0;
    };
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

// Removes first..last (inclusive). Their storage returns to the pool only
// when the evaluation ends.
void UnlinkRange(ListBounds bounds, TokenNode* first, TokenNode* last)
{
    if (first == bounds.head && last == bounds.tail)
        RaiseEvalError(0, EmptyRangeFault); // every reduction keeps a carrier
    if (first == bounds.head)
        bounds.head = last->next;
    if (last == bounds.tail)
        bounds.tail = first->prev;
    if (last->next != nullptr)
        last->next->prev = first->prev;
    if (first->prev != nullptr)
        first->prev->next = last->next;
}

CalcNumber NextListValue(TokenNode*& cursor)
{
    CalcNumber value = cursor->value;
    if (cursor->next != nullptr)
        cursor = cursor->next->next;
    return value;
}

bool FindBracketPair(ListBounds bounds, std::uint8_t line_length, TokenNode*& function,
                     TokenNode*& opening, TokenNode*& closing, const CodeMarks& marks,
                     RangeMarks& inner, bool stray_closing)
{
    if (!ScanForMark(bounds, opening, OpeningMark, true, opening == nullptr)) {
        TokenNode* stray = nullptr;
        if (stray_closing && ScanForMark(bounds, stray, ClosingMark, true, true))
            RaiseEvalError(stray->position, UnmatchedClosing);
        return false;
    }
    function = nullptr;
    if (opening->code != TokenCode::Open) {
        function = opening;
        std::uint8_t reference = PositionAfter(function, line_length);
        if (function == bounds.tail || function->next->code != TokenCode::Open)
            RaiseEvalError(reference, MissingOpening);
        opening = function->next;
    }
    if (opening == bounds.tail)
        RaiseEvalError(opening->position, UnmatchedOpening);
    closing = opening;
    if (opening->partner != nullptr) {
        closing = opening->partner;
        inner = {opening->inner_marks, opening->inner_own_marks, false};
        if (closing == opening->next)
            RaiseEvalError(opening->position, EmptyBrackets);
        return true;
    }
    int depth = 1;
    // Node by node to the bracket that closes the opening one, or the tail,
    // gathering the marks of the codes on the way.
    std::uint8_t gathered = 0;
    while (closing != bounds.tail) {
        closing = closing->next;
        if (closing->code == TokenCode::Open)
            ++depth;
        else if (closing->code == TokenCode::Close && --depth == 0)
            break;
        gathered |= marks[static_cast<std::size_t>(closing->code)];
    }
    inner = {gathered, gathered, false};
    if (depth != 0)
        RaiseEvalError(opening->position, UnmatchedOpening);
    if (closing == opening->next)
        RaiseEvalError(opening->position, EmptyBrackets);
    return true;
}

RangeMarks PairBrackets(ListBounds bounds, const CodeMarks& marks)
{
    // The "(" still open, and the marks of each level's codes so far, all
    // and its own (level 0 the range's). A range holds at most a pool of
    // nodes.
    std::array<TokenNode*, NodePoolSize> open;
    std::array<std::uint8_t, NodePoolSize + 1> all;
    std::array<std::uint8_t, NodePoolSize + 1> own;
    std::size_t depth = 0;
    all[0] = 0;
    own[0] = 0;
    bool stray = false;
    const std::uint8_t open_marks = marks[static_cast<std::size_t>(TokenCode::Open)];
    for (TokenNode* node = bounds.head;; node = node->next) {
        std::uint8_t mark = marks[static_cast<std::size_t>(node->code)];
        if (node->code == TokenCode::Open && depth < open.size()) {
            node->partner = nullptr;
            open[depth++] = node;
            all[depth] = 0;
            own[depth] = 0;
        } else if (node->code == TokenCode::Close && depth > 0) {
            TokenNode* opening = open[--depth];
            opening->partner = node;
            opening->inner_marks = all[depth + 1];
            opening->inner_own_marks = own[depth + 1];
            all[depth] = static_cast<std::uint8_t>(all[depth] | open_marks | all[depth + 1] | mark);
            own[depth] = static_cast<std::uint8_t>(own[depth] | open_marks | mark);
        } else {
            stray = stray || node->code == TokenCode::Close;
            all[depth] = static_cast<std::uint8_t>(all[depth] | mark);
            own[depth] = static_cast<std::uint8_t>(own[depth] | mark);
        }
        if (node == bounds.tail)
            break;
    }
    for (; depth > 0; --depth) { // unmatched: their codes count for the range
        all[depth - 1] = static_cast<std::uint8_t>(all[depth - 1] | open_marks | all[depth]);
        own[depth - 1] = static_cast<std::uint8_t>(own[depth - 1] | open_marks | all[depth]);
    }
    return {all[0], own[0], stray};
}

bool FindFunctionChain(ListBounds bounds, std::uint8_t line_length, TokenNode*& first,
                       TokenNode*& operand, TokenNode* from)
{
    first = from != nullptr ? from : bounds.head;
    if (!ScanOn(bounds, first, HasMark(SingleArgMark), true))
        return false;
    operand = first;
    ScanForMark(bounds, operand, OperandStopMark, true, false);
    if (!IsNumber(operand)) {
        std::uint8_t position =
            operand == bounds.tail ? PositionAfter(operand, line_length) : operand->position;
        RaiseEvalError(position, BadFunctionArgument);
    }
    return true;
}

namespace {

// The mark of the evaluator's operator passes' classes; 0 for any other range.
std::uint8_t OperatorMark(TokenCode low, TokenCode high)
{
    if (low == high && low == TokenCode::Factorial)
        return FactorialMark;
    if (low == high && low == TokenCode::Power)
        return PowerMark;
    if (low == TokenCode::Times && high == TokenCode::Modulo)
        return ProductMark;
    if (low == TokenCode::Plus && high == TokenCode::Minus)
        return SumMark;
    return 0;
}

} // namespace

bool FindOperator(ListBounds bounds, TokenNode*& node, TokenCode low, TokenCode high,
                  TokenNode* from)
{
    bool forward = low != TokenCode::Power;
    std::uint8_t mark = OperatorMark(low, high);
    node = from != nullptr ? from : forward ? bounds.head : bounds.tail;
    bool found = false;
    if (mark != 0) {
        found = ScanOn(bounds, node, HasMark(mark), forward);
    } else {
        CodeClass cls = CodeRange(low, high);
        found = ScanOn(
            bounds, node, [&cls](TokenCode code) { return cls.Has(code); }, forward);
    }
    if (!found)
        return false;
    if (node == bounds.head || !IsNumber(node->prev))
        RaiseEvalError(node->position, BadOperatorArgument);
    if (node->code != TokenCode::Factorial && (node == bounds.tail || !IsNumber(node->next)))
        RaiseEvalError(node->position, BadOperatorArgument);
    return true;
}

} // namespace numora::engine
