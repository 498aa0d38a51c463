// Priority evaluator: the eight passes over a range, each restarting its
// finder from the range's end after every reduction (the bracket pass goes
// on after the number a pair left), each run only when the range holds one
// of its codes.
#include "calc/engine/evaluator.h"

#include "calc/engine/engine.h"
#include "calc/numeric/numeric.h"

namespace numora::engine {

bool ShortPaths = true;

namespace {

using TC = TokenCode;

constexpr CodeClass BracketPassCodes = CodeRange(TC::Close, TC::Close, OpeningCodes);

// The passes' classes in the order of their bits in PassMarks.
constexpr std::array<CodeClass, 7> PassClasses = {
    StatCancelCodes, BracketPassCodes, FactorialClass, SingleArgCodes,
    PowerClass,      ProductClass,     SumClass,
};
constexpr std::uint8_t StatisticsBit = 1U << 0;
constexpr std::uint8_t BracketBit = 1U << 1;
constexpr std::uint8_t FactorialBit = 1U << 2;
constexpr std::uint8_t FunctionBit = 1U << 3;
constexpr std::uint8_t PowerBit = 1U << 4;
constexpr std::uint8_t ProductBit = 1U << 5;
constexpr std::uint8_t SumBit = 1U << 6;

// For each code, a bit for each pass whose class holds it.
constexpr CodeMarks PassMarks = MarksOf(PassClasses);

void MakeNumber(TokenNode* node, CalcNumber value)
{
    node->value = value;
    node->code = TC::Number;
}

CalcNumber StatisticsValue(TokenCode code)
{
    switch (code) {
    case TC::StdX:
        return numeric::FnStdX();
    case TC::StdY:
        return numeric::FnStdY();
    case TC::StdPX:
        return numeric::FnStdPX();
    case TC::StdPY:
        return numeric::FnStdPY();
    case TC::Pearson:
        return numeric::FnPearson();
    case TC::Slope:
        return numeric::FnSlope();
    case TC::Intcp:
        return numeric::FnIntcp();
    case TC::AvgX:
        return numeric::FnAvgX();
    case TC::AvgY:
        return numeric::FnAvgY();
    case TC::AvgXY:
        return numeric::FnAvgXY();
    case TC::AvgYX:
        return numeric::FnAvgYX();
    default:
        RaiseEvalError(0, BadStatCode);
    }
}

void StatisticsPass(ListBounds bounds, bool& commas_allowed)
{
    TokenNode* node = nullptr;
    if (StatMode != 0 && ScanForCode(bounds, node, StatCancelCodes, true, true)) {
        StatMode = 0;
        commas_allowed = false;
    }
    while (ScanForCode(bounds, node, StatFunctionCodes, true, true)) {
        ErrorPosition = node->position;
        MakeNumber(node, StatisticsValue(node->code));
    }
}

using ListStep = void (*)(CalcNumber&, CalcNumber, bool);

CalcNumber ListValue(TokenNode* cursor, std::uint8_t count, ListStep step)
{
    CalcNumber acc{};
    for (std::uint8_t i = 1; i <= count; ++i)
        step(acc, NextListValue(cursor), i == 1);
    return acc;
}

CalcNumber SquareSumValue(TokenNode* cursor, std::uint8_t count, bool root)
{
    CalcNumber acc{};
    for (std::uint8_t i = 1; i <= count; ++i)
        numeric::SquareSumStep(acc, NextListValue(cursor), i == 1, root && i == count);
    return acc;
}

CalcNumber MultiPlaceValue(TokenCode code, TokenNode* cursor, std::uint8_t count)
{
    switch (code) {
    case TC::Min:
        return ListValue(cursor, count, numeric::MinStep);
    case TC::Max:
        return ListValue(cursor, count, numeric::MaxStep);
    case TC::Sum:
        return ListValue(cursor, count, numeric::SumStep);
    case TC::Len:
        return SquareSumValue(cursor, count, true);
    case TC::Ssq:
        return SquareSumValue(cursor, count, false);
    default:
        break;
    }
    CalcNumber p1 = NextListValue(cursor);
    CalcNumber p2 = NextListValue(cursor);
    switch (code) {
    case TC::NCr:
        return numeric::FnNcr(p1, p2);
    case TC::NPr:
        return numeric::FnNpr(p1, p2);
    case TC::Poisson:
        return numeric::FnPoisson(p1, p2);
    case TC::Lcm:
        return numeric::FnLcm(p1, p2);
    case TC::Gcd:
        return numeric::FnGcd(p1, p2);
    case TC::Atn2:
        return numeric::FnAtn2(p1, p2);
    case TC::Add:
        return numeric::StatUpdate(p1, p2, CalcNumber::FromInt(1));
    case TC::Del:
        return numeric::StatUpdate(p1, p2, CalcNumber::FromInt(-1));
    default:
        break;
    }
    CalcNumber p3 = NextListValue(cursor);
    switch (code) {
    case TC::Pmt:
        return numeric::FnPmt(p1, p2, p3);
    case TC::Fv:
        return numeric::FnFv(p1, p2, p3);
    case TC::Pv:
        return numeric::FnPv(p1, p2, p3);
    case TC::Binomial:
        return numeric::FnBinomial(p1, p2, p3);
    case TC::Hr:
        return numeric::FnHr(p1, p2, p3);
    default:
        RaiseEvalError(0, BadMultiPlaceCode);
    }
}

inline std::uint8_t ReduceShortRange(ListBounds bounds);
std::uint8_t EvaluateRange(ListBounds bounds, bool commas_allowed, std::uint8_t depth,
                           std::uint8_t line_length, const RangeMarks* passes);

// `marks` are the range's: while it is known how many opening codes are
// left, the search that would find none (and no stray ")") is not made.
void BracketPass(ListBounds bounds, std::uint8_t depth, std::uint8_t line_length,
                 const RangeMarks& marks)
{
    TokenNode* function = nullptr;
    TokenNode* opening = nullptr;
    TokenNode* closing = nullptr;
    RangeMarks inner_passes;
    std::uint8_t openings_left = marks.openings;
    while ((openings_left != 0 || marks.stray_closing) &&
           FindBracketPair(bounds, line_length, function, opening, closing, PassMarks, inner_passes,
                           marks.stray_closing)) {
        if (openings_left != RangeMarks::NotKnown)
            openings_left =
                static_cast<std::uint8_t>(openings_left - (function != nullptr ? 2 : 1));
        if (depth > MaxBracketDepth)
            RaiseEvalError(opening->position, BracketsTooDeep);
        ListBounds inner{opening->next, closing->prev};
        std::uint8_t count = ReduceShortRange(inner);
        if (count == 0)
            count = EvaluateRange(inner, function != nullptr, static_cast<std::uint8_t>(depth + 1),
                                  line_length, &inner_passes);
        if (function == nullptr) {
            // The brackets around the one number left go; it takes the
            // place of the "(".
            TokenNode* value = opening->next;
            value->position = opening->position;
            TokenNode* before = opening->prev;
            TokenNode* after = closing->next;
            value->prev = before;
            value->next = after;
            if (before != nullptr)
                before->next = value;
            if (after != nullptr)
                after->prev = value;
            if (opening == bounds.head)
                bounds.head = value;
            if (closing == bounds.tail)
                bounds.tail = value;
            opening = value;
            continue;
        }
        bool count_ok = true;
        if (TwoArgCodes.Has(function->code))
            count_ok = count == 2;
        else if (ThreeArgCodes.Has(function->code))
            count_ok = count == 3;
        if (!count_ok)
            RaiseEvalError(opening->position, WrongParameterCount);
        ErrorPosition = function->position;
        MakeNumber(function, MultiPlaceValue(function->code, opening->next, count));
        UnlinkRange(bounds, opening, closing);
        opening = function;
    }
}

void FactorialPass(ListBounds bounds)
{
    TokenNode* node = nullptr;
    TokenNode* from = nullptr; // nothing before it is a "!"
    while (FindOperator(bounds, node, TC::Factorial, TC::Factorial, from)) {
        ErrorPosition = node->position;
        from = node->prev;
        from->value = numeric::Factorial(from->value);
        UnlinkRange(bounds, node, node);
    }
}

CalcNumber ApplySingle(TokenCode code, CalcNumber x)
{
    using CalcFunction = CalcNumber (*)(CalcNumber);
    // ORDER: the single-parameter codes from "snormal" (0Ah) to "sgn" (23h).
    static constexpr CalcFunction Functions[] = {
        numeric::FnSnormal, numeric::FnHms,   numeric::FnSin,   numeric::FnCos,   numeric::FnTan,
        numeric::FnAsin,    numeric::FnAcos,  numeric::FnAtan,  numeric::FnSinh,  numeric::FnCosh,
        numeric::FnTanh,    numeric::FnAsinh, numeric::FnAcosh, numeric::FnAtanh, numeric::FnLn,
        numeric::FnExp,     numeric::FnLog,   numeric::FnLg,    numeric::FnSqr,   numeric::FnDeg,
        numeric::FnRad,     numeric::FnFp,    numeric::FnIp,    numeric::FnRnd,   numeric::FnAbs,
        numeric::FnSgn,
    };
    static_assert(std::size(Functions) ==
                  static_cast<std::size_t>(TC::Sgn) - static_cast<std::size_t>(TC::Snormal) + 1);
    if (code == TC::Negate)
        return -x;
    if (code == TC::SignPlus)
        return x;
    if (code < TC::Snormal || code > TC::Sgn)
        RaiseEvalError(0, BadSingleArgCode);
    auto index = static_cast<std::size_t>(code) - static_cast<std::size_t>(TC::Snormal);
    return Functions[index](x);
}

void FunctionPass(ListBounds bounds, std::uint8_t line_length)
{
    TokenNode* first = nullptr;
    TokenNode* operand = nullptr;
    TokenNode* from = nullptr; // nothing before it is in a chain
    while (FindFunctionChain(bounds, line_length, first, operand, from)) {
        CalcNumber acc = operand->value;
        TokenNode* cursor = operand->prev;
        for (;;) {
            ErrorPosition = cursor->position;
            acc = ApplySingle(cursor->code, acc);
            if (cursor == first)
                break;
            cursor = cursor->prev;
        }
        MakeNumber(first, acc);
        UnlinkRange(bounds, first->next, operand);
        from = first;
    }
}

CalcNumber ApplyInfix(TokenCode code, CalcNumber a, CalcNumber b)
{
    switch (code) {
    case TC::Plus:
        return a + b;
    case TC::Minus:
        return a - b;
    case TC::Times:
        return a * b;
    case TC::Divide:
        return a / b;
    case TC::Modulo:
        return numeric::Modulo(a, b);
    case TC::Power:
        return numeric::Power(a, b);
    default:
        RaiseEvalError(0, BadInfixCode);
    }
}

// ApplyInfix for the codes of one pass, which need no dispatch over all.
template <TokenCode First, TokenCode Last>
inline CalcNumber DirectInfix(TokenCode code, const CalcNumber& a, const CalcNumber& b)
{
    if constexpr (First == TC::Power && Last == TC::Power) {
        return numeric::Power(a, b);
    } else if constexpr (First == TC::Plus && Last == TC::Minus) {
        return code == TC::Plus ? a + b : a - b;
    } else {
        static_assert(First == TC::Times && Last == TC::Modulo);
        return code == TC::Times ? a * b : code == TC::Divide ? a / b : numeric::Modulo(a, b);
    }
}

template <TokenCode First, TokenCode Last> void InfixPass(ListBounds bounds)
{
    TokenNode* node = nullptr;
    // The number a reduction leaves: no operator of the pass before it (after
    // it for "^"), where the search goes on.
    TokenNode* from = nullptr;
    while (FindOperator(bounds, node, First, Last, from)) {
        ErrorPosition = node->position;
        from = node->prev;
        // The pass finds only its own codes.
        const CalcNumber& right = node->next->value;
        if (ShortPaths) [[likely]]
            from->value = DirectInfix<First, Last>(node->code, from->value, right);
        else
            from->value = ApplyInfix(node->code, from->value, right);
        UnlinkRange(bounds, node, node->next);
    }
}

std::uint8_t CheckSingleValue(ListBounds bounds)
{
    TokenNode* first = bounds.head;
    if (first->code == TC::Comma)
        RaiseEvalError(first->position, UnexpectedComma);
    if (first->code != TC::Number)
        RaiseEvalError(0, BadFirstNode);
    if (first == bounds.tail)
        return 1;
    TokenNode* second = first->next;
    if (second->code == TC::Number)
        RaiseEvalError(second->position, MissingOperator);
    if (second->code == TC::Comma)
        RaiseEvalError(second->position, UnexpectedComma);
    RaiseEvalError(0, BadSecondNode);
}

std::uint8_t CheckValueList(ListBounds bounds)
{
    std::uint8_t count = 0;
    bool expect_value = true;
    for (TokenNode* node = bounds.head;; node = node->next) {
        if (expect_value) {
            if (node->code == TC::Comma)
                RaiseEvalError(node->position, MissingParameter);
            if (node->code != TC::Number)
                RaiseEvalError(0, BadListValue);
            ++count;
        } else {
            if (node->code == TC::Number)
                RaiseEvalError(node->position, MissingOperator);
            if (node->code != TC::Comma)
                RaiseEvalError(0, BadSeparator);
        }
        expect_value = !expect_value;
        if (node == bounds.tail)
            break;
    }
    if (bounds.tail->code == TC::Comma)
        RaiseEvalError(bounds.tail->position, UnexpectedComma);
    return count;
}

// The commonest short ranges, reduced as the one pass they call for would
// reduce them: a number; a sign change or function and a number; a number,
// an operator and a number. 1 when it was one of them, else 0.
inline std::uint8_t ReduceShortRange(ListBounds bounds)
{
    if (!ShortPaths) [[unlikely]]
        return 0;
    TokenNode* head = bounds.head;
    if (head == bounds.tail) {
        if (head->code == TC::Number)
            return 1;
    } else if (head->next == bounds.tail) {
        TokenNode* operand = bounds.tail;
        if (head->code >= TC::Negate && head->code <= TC::Sgn && operand->code == TC::Number) {
            ErrorPosition = head->position;
            MakeNumber(head, ApplySingle(head->code, operand->value));
            UnlinkRange(bounds, operand, operand);
            return 1;
        }
    } else if (head->next->next == bounds.tail) {
        TokenNode* node = head->next;
        if (head->code == TC::Number && bounds.tail->code == TC::Number && node->code >= TC::Plus &&
            node->code <= TC::Power) {
            ErrorPosition = node->position;
            head->value = ApplyInfix(node->code, head->value, bounds.tail->value);
            UnlinkRange(bounds, node, bounds.tail);
            return 1;
        }
    }
    return 0;
}

// EvaluateTokens for a range that is not one of the short ones.
std::uint8_t EvaluateRange(ListBounds bounds, bool commas_allowed, std::uint8_t depth,
                           std::uint8_t line_length, const RangeMarks* passes)
{
    // The passes only remove nodes or turn them into numbers, so a pass none
    // of whose codes the range holds would find nothing (and raise nothing)
    // and is skipped. The pairing of its brackets tells them all in one walk.
    const RangeMarks marks = passes != nullptr ? *passes : PairBrackets(bounds, PassMarks);
    // The statistics functions lie inside the codes that end statistics mode.
    if (depth == 1 && (marks.all & StatisticsBit) != 0)
        StatisticsPass(bounds, commas_allowed);
    if ((marks.all & BracketBit) != 0) {
        BracketPass(bounds, depth, line_length, marks);
        // The pairs are numbers now: the range may have become a short one.
        if (std::uint8_t count = ReduceShortRange(bounds); count != 0)
            return count;
    }
    // What the bracket pass leaves is the range's own codes, each pair and
    // its function turned into a number.
    const std::uint8_t present = marks.own;
    if ((present & FactorialBit) != 0)
        FactorialPass(bounds);
    if ((present & FunctionBit) != 0)
        FunctionPass(bounds, line_length);
    if ((present & PowerBit) != 0)
        InfixPass<TC::Power, TC::Power>(bounds);
    if ((present & ProductBit) != 0)
        InfixPass<TC::Times, TC::Modulo>(bounds);
    if ((present & SumBit) != 0)
        InfixPass<TC::Plus, TC::Minus>(bounds);
    return commas_allowed ? CheckValueList(bounds) : CheckSingleValue(bounds);
}

} // namespace

std::uint8_t EvaluateTokens(ListBounds bounds, bool commas_allowed, std::uint8_t depth,
                            std::uint8_t line_length, const RangeMarks* passes)
{
    std::uint8_t count = ReduceShortRange(bounds);
    return count != 0 ? count : EvaluateRange(bounds, commas_allowed, depth, line_length, passes);
}

} // namespace numora::engine
