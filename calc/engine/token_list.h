// Token list: the doubly linked list of tokens that the pre-processor builds
// and the evaluator reduces in place, its codes and code classes, the node
// pool and the list operations with their structural failures.
#pragma once

#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"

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
};

// The OR of a table's marks over a range's codes: `all` of them, `own` those
// not inside a bracket pair of the range (the brackets themselves and the
// function before a pair count as own), and whether a ")" of the range
// closes no "(" of it.
struct RangeMarks {
    std::uint8_t all = 0;
    std::uint8_t own = 0;
    bool stray_closing = false;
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

// Sets ErrorPosition to `position` (the parsed text's length), takes a node
// from the pool (203 when it is exhausted) and links it after `tail`, which
// then designates it.
inline void AppendToken(TokenNode*& tail, TokenCode code, std::uint8_t position, CalcNumber value)
{
    ErrorPosition = position;
    if (Nodes.used == NodePoolSize)
        RaisePoolExhausted();
    TokenNode* node = &Nodes.nodes[Nodes.used++];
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

// Moves `cursor` towards the tail (forward) or head until its code is in
// `cls` or it stands on that end; with `restart` it starts from the other
// end, otherwise one node on (or stays on the end). True when found.
bool ScanForCode(ListBounds bounds, TokenNode*& cursor, const CodeClass& cls, bool forward,
                 bool restart);
// Removes first..last (inclusive); 240 when that would empty the range.
void UnlinkRange(ListBounds bounds, TokenNode* first, TokenNode* last);
// The cursor's value; moves the cursor over the comma to the next value.
CalcNumber NextListValue(TokenNode*& cursor);
// Links each "(" of the range to its ")" (partner and marks) in one walk
// and returns the marks of the range; an unmatched "(" keeps no partner, and
// its codes count as own.
RangeMarks PairBrackets(ListBounds bounds, const CodeMarks& marks);
// The leftmost bracketed segment: its multi-place function (or nullptr), "("
// and ")". Raises 234, 235, 236, 237. `line_length` is the reformatted
// line's length, the position used when nothing follows a function. `inner`
// gets the marks (`marks`) of the codes between the brackets: the pairing's
// when the "(" has a partner, else gathered on the walk to the ")" (all of
// them counted as own). The search starts at the range's head when
// `opening` is null, else after `opening`: a node of the range with no
// opening code before it (the number the last pair left), so that the same
// pair is found without a second look at that part. When no "(" is left the
// range is searched for a stray ")" only if `stray_closing` says it may hold
// one.
bool FindBracketPair(ListBounds bounds, std::uint8_t line_length, TokenNode*& function,
                     TokenNode*& opening, TokenNode*& closing, const CodeMarks& marks,
                     RangeMarks& inner, bool stray_closing = true);
// The leftmost chain of sign changes and single-parameter functions and the
// number it applies to. Raises 226. The search starts at `from` when given,
// a node of the range with no such code before it.
bool FindFunctionChain(ListBounds bounds, std::uint8_t line_length, TokenNode*& first,
                       TokenNode*& operand, TokenNode* from = nullptr);
// The first operator in low..high (the last one for "^") with a number on
// its left and, except for "!", on its right. Raises 227. The search starts
// at `from` when given, a node of the range with no such operator before it
// (after it for "^"), else at the range's end.
bool FindOperator(ListBounds bounds, TokenNode*& node, TokenCode low, TokenCode high,
                  TokenNode* from = nullptr);

} // namespace numora::engine
