// Token list operations: the node pool, appending, scanning, unlinking and
// the three finders that also detect an expression's structural errors.
#include "calc/engine/token_list.h"

#include "calc/engine/engine.h"
#include "calc/numeric/fault.h"

namespace numora::engine {
namespace {

std::array<TokenNode, NodePoolSize> NodePool;
std::size_t NodesUsed = 0;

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

std::size_t NodePoolMark()
{
    return NodesUsed;
}

void ReleaseNodes(std::size_t mark)
{
    NodesUsed = mark;
}

void AppendToken(TokenNode*& tail, TokenCode code, std::uint8_t position, CalcNumber value)
{
    ErrorPosition = position;
    if (NodesUsed == NodePool.size())
        numeric::RaiseFault(NodeStorageFault);
    TokenNode* node = &NodePool[NodesUsed++];
    node->prev = tail;
    node->next = nullptr;
    node->code = code;
    node->position = position;
    node->value = value;
    if (tail != nullptr)
        tail->next = node;
    tail = node;
}

bool ScanForCode(ListBounds bounds, TokenNode*& cursor, const CodeClass& cls, bool forward,
                 bool restart)
{
    TokenNode* limit = forward ? bounds.tail : bounds.head;
    if (restart)
        cursor = forward ? bounds.head : bounds.tail;
    else if (cursor != limit)
        cursor = forward ? cursor->next : cursor->prev;
    while (!cls.Has(cursor->code) && cursor != limit)
        cursor = forward ? cursor->next : cursor->prev;
    return cls.Has(cursor->code);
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
                     TokenNode*& opening, TokenNode*& closing, CodeClass& inner)
{
    if (!ScanForCode(bounds, opening, OpeningCodes, true, true)) {
        TokenNode* stray = nullptr;
        if (ScanForCode(bounds, stray, ClosingCodes, true, true))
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
    int depth = 1;
    // Node by node to the bracket that closes the opening one, or the tail,
    // gathering the codes on the way (two words, kept in registers).
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    while (closing != bounds.tail) {
        closing = closing->next;
        auto c = static_cast<unsigned>(closing->code);
        if (closing->code == TokenCode::Open)
            ++depth;
        else if (closing->code == TokenCode::Close && --depth == 0)
            break;
        std::uint64_t bit = std::uint64_t{1} << (c & 63);
        low |= c < 64 ? bit : 0;
        high |= (c >> 6) == 1 ? bit : 0;
    }
    inner = CodeClass{{low, high, 0, 0}};
    if (depth != 0)
        RaiseEvalError(opening->position, UnmatchedOpening);
    if (closing == opening->next)
        RaiseEvalError(opening->position, EmptyBrackets);
    return true;
}

bool FindFunctionChain(ListBounds bounds, std::uint8_t line_length, TokenNode*& first,
                       TokenNode*& operand)
{
    if (!ScanForCode(bounds, first, SingleArgCodes, true, true))
        return false;
    operand = first;
    ScanForCode(bounds, operand, OperandStopCodes, true, false);
    if (!IsNumber(operand)) {
        std::uint8_t position =
            operand == bounds.tail ? PositionAfter(operand, line_length) : operand->position;
        RaiseEvalError(position, BadFunctionArgument);
    }
    return true;
}

namespace {

// The classes of the evaluator's operator passes are constants; any other
// range is built on the spot.
constexpr CodeClass FactorialClass = CodeRange(TokenCode::Factorial, TokenCode::Factorial);
constexpr CodeClass PowerClass = CodeRange(TokenCode::Power, TokenCode::Power);
constexpr CodeClass ProductClass = CodeRange(TokenCode::Times, TokenCode::Modulo);
constexpr CodeClass SumClass = CodeRange(TokenCode::Plus, TokenCode::Minus);

CodeClass OperatorClass(TokenCode low, TokenCode high)
{
    if (low == high && low == TokenCode::Factorial)
        return FactorialClass;
    if (low == high && low == TokenCode::Power)
        return PowerClass;
    if (low == TokenCode::Times && high == TokenCode::Modulo)
        return ProductClass;
    if (low == TokenCode::Plus && high == TokenCode::Minus)
        return SumClass;
    return CodeRange(low, high);
}

} // namespace

bool FindOperator(ListBounds bounds, TokenNode*& node, TokenCode low, TokenCode high)
{
    bool forward = low != TokenCode::Power;
    if (!ScanForCode(bounds, node, OperatorClass(low, high), forward, true))
        return false;
    if (node == bounds.head || !IsNumber(node->prev))
        RaiseEvalError(node->position, BadOperatorArgument);
    if (node->code != TokenCode::Factorial && (node == bounds.tail || !IsNumber(node->next)))
        RaiseEvalError(node->position, BadOperatorArgument);
    return true;
}

} // namespace numora::engine
