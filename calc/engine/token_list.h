// Token list: the doubly linked list of tokens that the pre-processor builds
// and the evaluator reduces in place, its codes and code classes, the node
// pool and the list operations with their structural failures.
#pragma once

#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace numora::engine {

// The 68 token codes, 00h..43h, grouped by class in code order.
enum class TokenCode : std::uint8_t {
    Number = 0x00,
    Plus = 0x01, // infix operators 01h..06h
    Minus,
    Times,
    Divide,
    Modulo,
    Power,
    Factorial = 0x07,
    Negate = 0x08, // sign changes
    SignPlus = 0x09,
    Snormal = 0x0A, // single-parameter functions 0Ah..23h
    Hms,
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
    Sinh,
    Cosh,
    Tanh,
    Asinh,
    Acosh,
    Atanh,
    Ln,
    Exp,
    Log,
    Lg,
    Sqr,
    Deg,
    Rad,
    Fp,
    Ip,
    Rnd,
    Abs,
    Sgn = 0x23,
    Open = 0x24, // punctuation
    Close = 0x25,
    Comma = 0x26,
    Min = 0x27, // list functions
    Max,
    Len,
    Sum,
    Ssq,
    Pmt = 0x2C, // three-parameter functions
    Fv,
    Pv,
    Binomial,
    Hr = 0x30,
    NCr = 0x31, // two-parameter functions
    NPr,
    Poisson,
    Lcm,
    Gcd,
    Atn2,
    Add,
    Del = 0x38,
    StdX = 0x39, // statistics functions
    StdY,
    StdPX,
    StdPY,
    Pearson,
    Slope,
    Intcp,
    AvgX,
    AvgY,
    AvgXY,
    AvgYX = 0x43,
};
constexpr int TokenCodeCount = 0x44;

// A set of token codes (any 8-bit value, so a damaged code is in no class).
struct CodeClass {
    std::array<std::uint64_t, 4> bits{};

    constexpr bool Has(TokenCode code) const
    {
        auto c = static_cast<unsigned>(code);
        return ((bits[c >> 6] >> (c & 63)) & 1U) != 0;
    }
};

// The codes first..last, added to `base`.
constexpr CodeClass CodeRange(TokenCode first, TokenCode last, CodeClass base = {})
{
    for (auto c = static_cast<unsigned>(first); c <= static_cast<unsigned>(last); ++c)
        base.bits[c >> 6] |= std::uint64_t{1} << (c & 63);
    return base;
}

using TC = TokenCode;
constexpr CodeClass OpeningCodes = CodeRange(TC::Min, TC::Del, CodeRange(TC::Open, TC::Open));
constexpr CodeClass BracketCodes = CodeRange(TC::Open, TC::Close);
constexpr CodeClass ClosingCodes = CodeRange(TC::Close, TC::Close);
constexpr CodeClass SingleArgCodes = CodeRange(TC::Negate, TC::Sgn);
constexpr CodeClass OperandStopCodes =
    CodeRange(TC::Open, TC::AvgYX, CodeRange(TC::Number, TC::Factorial));
constexpr CodeClass StatCancelCodes = CodeRange(TC::Add, TC::AvgYX);
constexpr CodeClass StatFunctionCodes = CodeRange(TC::StdX, TC::AvgYX);
constexpr CodeClass TwoArgCodes = CodeRange(TC::NCr, TC::Del);
constexpr CodeClass ThreeArgCodes = CodeRange(TC::Pmt, TC::Hr);
constexpr CodeClass SpacedCodes = CodeRange(TC::Min, TC::AvgYX, CodeRange(TC::Negate, TC::Sgn));
constexpr CodeClass SignContextCodes = CodeRange(
    TC::Comma, TC::Comma, CodeRange(TC::Negate, TC::Open, CodeRange(TC::Plus, TC::Power)));

// A byte of marks for each of the 256 code values, ORed over a range's codes
// to learn in one walk which of several classes it meets.
using CodeMarks = std::array<std::uint8_t, 256>;

// The marks with bit k set for the codes of classes[k] (up to eight).
template <std::size_t N> constexpr CodeMarks MarksOf(const std::array<CodeClass, N>& classes)
{
    static_assert(N <= 8);
    CodeMarks marks{};
    for (std::size_t c = 0; c < marks.size(); ++c)
        for (std::size_t k = 0; k < N; ++k)
            if (classes[k].Has(static_cast<TokenCode>(c)))
                marks[c] = static_cast<std::uint8_t>(marks[c] | (1U << k));
    return marks;
}

struct TokenNode {
    TokenNode* prev;
    TokenNode* next;
    TokenCode code;
    std::uint8_t position; // characters of the reformatted line before the token
    CalcNumber value;      // the number for code 00h, zero otherwise
    // For a "(" that PairBrackets matched: its ")" and the OR of the marks
    // over the codes between them, all of them and those not inside a
    // further pair. Null: not known, found by a walk.
    TokenNode* partner = nullptr;
    std::uint8_t inner_marks = 0;
    std::uint8_t inner_own_marks = 0;
    std::uint8_t inner_openings = 0;
};

// The OR of a table's marks over a range's codes: `all` of them, `own` those
// not inside a bracket pair of the range (the brackets themselves and the
// function before a pair count as own), whether a ")" of the range closes
// no "(" of it, and how many of its own codes are "(" or a multi-place
// function.
struct RangeMarks {
    static constexpr std::uint8_t NotKnown = 255; // as `openings`
    std::uint8_t all = 0;
    std::uint8_t own = 0;
    bool stray_closing = false;
    std::uint8_t openings = 0;
};

// A range of the list, addressed through its two link variables: for the
// whole list the engine's head and tail, for a bracketed segment the `next`
// of its "(" and the `prev` of its ")". Removing an end writes through them.
struct ListBounds {
    TokenNode*& head;
    TokenNode*& tail;
};

// Node storage: a pool reserved for the engine, handed out in order and
// given back wholesale from a mark. A 255-character line yields at most 255
// tokens, so the pool never runs out for a line the editor delivers.
constexpr std::size_t NodePoolSize = 256;
std::size_t NodePoolMark();
void ReleaseNodes(std::size_t mark);

// The failure codes, named in the fault header.
using numeric::ErrorCode;
using enum numeric::ErrorCode;

// ErrorPosition := position, then raises `code` as numeric::RaiseFault does.
[[noreturn]] void RaiseEvalError(std::uint8_t position, ErrorCode code);

// The pool's storage and how many of its nodes are handed out, here so that
// appending a token is inline in the pre-processor's loop.
struct NodeStore {
    std::array<TokenNode, NodePoolSize> nodes;
    std::size_t used = 0;
};
extern NodeStore Nodes;
extern std::uint8_t ErrorPosition; // as engine.h declares it
[[noreturn]] void RaisePoolExhausted();

// Sets `node` up as the token `code` at `position` with `value` and links it
// after `tail`, which then designates it.
inline void SetUpNode(TokenNode* node, TokenNode*& tail, TokenCode code, std::uint8_t position,
                      const CalcNumber& value)
{
    node->prev = tail;
    node->next = nullptr;
    node->code = code;
    node->position = position;
    node->value = value;
    node->partner = nullptr;
    if (tail != nullptr)
        tail->next = node;
    tail = node;
}

// Takes the pool's next node without looking at the pool's end (the caller
// knows one is left: see NodesLeft) and sets it up after `tail`.
inline void LinkNewNode(TokenNode*& tail, TokenCode code, std::uint8_t position,
                        const CalcNumber& value)
{
    SetUpNode(&Nodes.nodes[Nodes.used++], tail, code, position, value);
}

// Nodes taken from the pool one after another by a loop that keeps its
// place in a local (the caller knows the pool holds them all): begun at the
// pool's next node, each set up by Take, handed back to the pool's count by
// End.
struct NodeRun {
    TokenNode* next;

    static NodeRun Begin() { return {&Nodes.nodes[Nodes.used]}; }
    void Take(TokenNode*& tail, TokenCode code, std::uint8_t position, const CalcNumber& value)
    {
        SetUpNode(next++, tail, code, position, value);
    }
    void End() const { Nodes.used = static_cast<std::size_t>(next - Nodes.nodes.data()); }
};

// How many nodes the pool still holds.
inline std::size_t NodesLeft()
{
    return NodePoolSize - Nodes.used;
}

// The node handed out at `mark` (NodePoolMark's value before it was taken).
inline TokenNode* NodeAtMark(std::size_t mark)
{
    return &Nodes.nodes[mark];
}

// Sets ErrorPosition to `position` (the parsed text's length), takes a node
// from the pool (NodeStorageFault when it is exhausted) and links it after
// `tail`, which then designates it.
inline void AppendToken(TokenNode*& tail, TokenCode code, std::uint8_t position, CalcNumber value)
{
    ErrorPosition = position;
    if (Nodes.used == NodePoolSize)
        RaisePoolExhausted();
    LinkNewNode(tail, code, position, value);
}

// Moves `cursor` towards the tail (forward) or head until its code is in
// `cls` or it stands on that end; with `restart` it starts from the other
// end, otherwise one node on (or stays on the end). True when found.
bool ScanForCode(ListBounds bounds, TokenNode*& cursor, const CodeClass& cls, bool forward,
                 bool restart);
// Removes first..last (inclusive); EmptyRangeFault when that would empty the range.
// Their storage returns to the pool only when the evaluation ends.
inline void UnlinkRange(ListBounds bounds, TokenNode* first, TokenNode* last);
// The cursor's value; moves the cursor over the comma to the next value.
CalcNumber NextListValue(TokenNode*& cursor);
// Links each "(" of the range to its ")" (partner and marks) in one walk
// and returns the marks of the range; an unmatched "(" keeps no partner, and
// its codes count as own.
RangeMarks PairBrackets(ListBounds bounds, const CodeMarks& marks);

// The pairing PairBrackets makes, node by node: a level cleared, Add for
// each node in list order, then Finish. The level being walked is kept
// apart from the stacks of the outer levels.
struct PairingLevel {
    // The marks and opening count of the level being walked, whether a ")"
    // closed nothing, and how many "(" are open.
    std::uint8_t all = 0;
    std::uint8_t own = 0;
    unsigned openings = 0;
    bool stray = false;
    std::size_t depth = 0;
};
struct BracketPairing {
    // The "(" still open, and the level around each, saved. A range holds
    // at most a pool of nodes.
    std::array<TokenNode*, NodePoolSize> open;
    std::array<std::uint8_t, NodePoolSize> outer_all;
    std::array<std::uint8_t, NodePoolSize> outer_own;
    std::array<std::uint8_t, NodePoolSize> outer_openings;

    inline void Add(PairingLevel& level, TokenNode* node, const CodeMarks& marks);
    RangeMarks Finish(PairingLevel& level, const CodeMarks& marks) const;
};
// The leftmost bracketed segment: its multi-place function (or nullptr), "("
// and ")". Raises UnmatchedOpening, EmptyBrackets, UnmatchedClosing, MissingOpening. `line_length`
// is the reformatted line's length, the position used when nothing follows a function. `inner` gets
// the marks (`marks`) of the codes between the brackets: the pairing's when the "(" has a partner,
// else gathered on the walk to the ")" (all of them counted as own). The search starts at the
// range's head when `opening` is null, else after `opening`: a node of the range with no opening
// code before it (the number the last pair left), so that the same pair is found without a second
// look at that part. When no "(" is left the range is searched for a stray ")" only if
// `stray_closing` says it may hold one.
inline bool FindBracketPair(ListBounds bounds, std::uint8_t line_length, TokenNode*& function,
                            TokenNode*& opening, TokenNode*& closing, const CodeMarks& marks,
                            RangeMarks& inner, bool stray_closing = true);
// The leftmost chain of sign changes and single-parameter functions and the
// number it applies to. Raises BadFunctionArgument. The search starts at `from` when given,
// a node of the range with no such code before it.
inline bool FindFunctionChain(ListBounds bounds, std::uint8_t line_length, TokenNode*& first,
                              TokenNode*& operand, TokenNode* from = nullptr);
// The first operator in low..high (the last one for "^") with a number on
// its left and, except for "!", on its right. Raises BadOperatorArgument. The search starts
// at `from` when given, a node of the range with no such operator before it
// (after it for "^"), else at the range's end.
inline bool FindOperator(ListBounds bounds, TokenNode*& node, TokenCode low, TokenCode high,
                         TokenNode* from = nullptr);

// The finders the passes call for every reduction, inline.

[[noreturn]] void RaiseEmptyRange();

// The classes the finders scan for, a bit each in FinderMarks, so that the
// test of a node is one byte of a table.
constexpr CodeClass FactorialClass = CodeRange(TC::Factorial, TC::Factorial);
constexpr CodeClass PowerClass = CodeRange(TC::Power, TC::Power);
constexpr CodeClass ProductClass = CodeRange(TC::Times, TC::Modulo);
constexpr CodeClass SumClass = CodeRange(TC::Plus, TC::Minus);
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

inline bool IsNumber(const TokenNode* node)
{
    return node->code == TC::Number;
}

// The position reported for "what follows `node`": the next node's, or the
// end of the reformatted line when nothing follows.
inline std::uint8_t PositionAfter(const TokenNode* node, std::uint8_t line_length)
{
    return node->next != nullptr ? node->next->position : line_length;
}

// The membership test of the class of `mark`.
inline auto HasMark(std::uint8_t mark)
{
    return [mark](TokenCode code) {
        return (FinderMarks[static_cast<std::size_t>(code)] & mark) != 0;
    };
}

// From `cursor` on towards the tail (forward) or head until a code for which
// `in` holds, or the end; true when found.
template <typename In> bool ScanOn(ListBounds bounds, TokenNode*& cursor, In in, bool forward)
{
    TokenNode* limit = forward ? bounds.tail : bounds.head;
    while (!in(cursor->code) && cursor != limit)
        cursor = forward ? cursor->next : cursor->prev;
    return in(cursor->code);
}

// 1 for the codes of OpeningCodes.
constexpr CodeMarks OpeningFlags = MarksOf(std::array<CodeClass, 1>{OpeningCodes});

inline void BracketPairing::Add(PairingLevel& level, TokenNode* node, const CodeMarks& marks)
{
    TokenCode code = node->code;
    std::uint8_t mark = marks[static_cast<std::size_t>(code)];
    if (code == TC::Open && level.depth < open.size()) {
        node->partner = nullptr;
        open[level.depth] = node;
        outer_all[level.depth] = level.all;
        outer_own[level.depth] = level.own;
        outer_openings[level.depth] = static_cast<std::uint8_t>(std::min(level.openings, 255U));
        ++level.depth;
        level.all = 0;
        level.own = 0;
        level.openings = 0;
    } else if (code == TC::Close && level.depth > 0) {
        TokenNode* opening = open[--level.depth];
        std::uint8_t open_marks = marks[static_cast<std::size_t>(TC::Open)];
        opening->partner = node;
        opening->inner_marks = level.all;
        opening->inner_own_marks = level.own;
        opening->inner_openings = static_cast<std::uint8_t>(std::min(level.openings, 255U));
        level.all =
            static_cast<std::uint8_t>(outer_all[level.depth] | open_marks | level.all | mark);
        level.own = static_cast<std::uint8_t>(outer_own[level.depth] | open_marks | mark);
        level.openings = outer_openings[level.depth] + 1U;
    } else {
        level.stray = level.stray || code == TC::Close;
        level.all = static_cast<std::uint8_t>(level.all | mark);
        level.own = static_cast<std::uint8_t>(level.own | mark);
        level.openings += OpeningFlags[static_cast<std::size_t>(code)];
    }
}

inline void UnlinkRange(ListBounds bounds, TokenNode* first, TokenNode* last)
{
    if (first == bounds.head && last == bounds.tail)
        RaiseEmptyRange(); // every reduction keeps a carrier
    if (first == bounds.head)
        bounds.head = last->next;
    if (last == bounds.tail)
        bounds.tail = first->prev;
    if (last->next != nullptr)
        last->next->prev = first->prev;
    if (first->prev != nullptr)
        first->prev->next = last->next;
}

inline bool FindFunctionChain(ListBounds bounds, std::uint8_t line_length, TokenNode*& first,
                              TokenNode*& operand, TokenNode* from)
{
    first = from != nullptr ? from : bounds.head;
    if (!ScanOn(bounds, first, HasMark(SingleArgMark), true))
        return false;
    operand = first;
    if (operand != bounds.tail) {
        operand = operand->next;
        ScanOn(bounds, operand, HasMark(OperandStopMark), true);
    }
    if (!IsNumber(operand)) {
        std::uint8_t position =
            operand == bounds.tail ? PositionAfter(operand, line_length) : operand->position;
        RaiseEvalError(position, BadFunctionArgument);
    }
    return true;
}

// FindBracketPair's ways that are seldom taken: no opening code is left
// (false, or UnmatchedClosing for a stray ")"), and the walk to the ")" of a "(" that
// has no partner.
bool NoPairLeft(ListBounds bounds, bool stray_closing);
bool WalkToClosing(ListBounds bounds, TokenNode* opening, TokenNode*& closing,
                   const CodeMarks& marks, RangeMarks& inner);

inline bool FindBracketPair(ListBounds bounds, std::uint8_t line_length, TokenNode*& function,
                            TokenNode*& opening, TokenNode*& closing, const CodeMarks& marks,
                            RangeMarks& inner, bool stray_closing)
{
    if (opening == nullptr)
        opening = bounds.head;
    else if (opening != bounds.tail)
        opening = opening->next;
    if (!ScanOn(bounds, opening, HasMark(OpeningMark), true))
        return NoPairLeft(bounds, stray_closing);
    function = nullptr;
    if (opening->code != TC::Open) {
        function = opening;
        std::uint8_t reference = PositionAfter(function, line_length);
        if (function == bounds.tail || function->next->code != TC::Open)
            RaiseEvalError(reference, MissingOpening);
        opening = function->next;
    }
    if (opening == bounds.tail)
        RaiseEvalError(opening->position, UnmatchedOpening);
    if (opening->partner == nullptr)
        return WalkToClosing(bounds, opening, closing, marks, inner);
    closing = opening->partner;
    inner = {opening->inner_marks, opening->inner_own_marks, false, opening->inner_openings};
    if (closing == opening->next)
        RaiseEvalError(opening->position, EmptyBrackets);
    return true;
}

// The mark of the evaluator's operator passes' classes; 0 for any other range.
constexpr std::uint8_t OperatorMark(TokenCode low, TokenCode high)
{
    if (low == high && low == TC::Factorial)
        return FactorialMark;
    if (low == high && low == TC::Power)
        return PowerMark;
    if (low == TC::Times && high == TC::Modulo)
        return ProductMark;
    if (low == TC::Plus && high == TC::Minus)
        return SumMark;
    return 0;
}

inline bool FindOperator(ListBounds bounds, TokenNode*& node, TokenCode low, TokenCode high,
                         TokenNode* from)
{
    bool forward = low != TC::Power;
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
    if (node->code != TC::Factorial && (node == bounds.tail || !IsNumber(node->next)))
        RaiseEvalError(node->position, BadOperatorArgument);
    return true;
}

} // namespace numora::engine
