// Error messages: the text shown for each failure code.
#include "calc/engine/engine.h"
#include "calc/engine/preprocessor.h"

#include <array>
#include <string_view>

namespace numora::engine {
namespace {

// Turns a failure code into display text through one constant table, from which the list of codes
// is also derived at compile time, so the text lookup and the list cannot disagree. A code without
// an entry still gets a text, built from its number.
struct MessageEntry {
    ErrorCode code;
    // Views a string literal, so it stays valid for the whole run.
    std::string_view text;
};

// The codes a user meets; the internal checks are shown by number.
constexpr std::array<MessageEntry, 20> Messages = {{
    {InvalidNumericFormat, "invalid numeric format"},
    {DivisionByZero, "division by zero"},
    {FloatOverflow, "floating point overflow"},
    {FloatUnderflow, "floating point underflow"},
    {InvalidOperation, "invalid floating point operation"},
    {BreakFault, "** break **"},
    {SyntaxError, "syntax error"},
    {BadFunctionArgument, "missing or invalid function argument"},
    {BadOperatorArgument, "missing or invalid operator argument"},
    {MissingOperator, "missing operator"},
    {WrongParameterCount, "wrong number of parameters"},
    {MissingParameter, "missing parameter"},
    {UnexpectedComma, "unexpected comma"},
    {ConstantOutOfRange, "constant out of range"},
    {InvalidConstant, "invalid constant"},
    {UnmatchedOpening, "matched closing bracket not found"},
    {EmptyBrackets, "null bracketed content ()"},
    {UnmatchedClosing, "closing bracket without opening"},
    {MissingOpening, "missing opening bracket"},
    {BracketsTooDeep, "too many levels of brackets"},
}};

// The codes of the table, in its order.
constexpr std::array<ErrorCode, Messages.size()> MessageCodes = [] {
    std::array<ErrorCode, Messages.size()> codes{};
    for (std::size_t i = 0; i < Messages.size(); ++i)
        codes[i] = Messages[i].code;
    return codes;
}();

} // namespace

// The span views a constant array of static lifetime, so callers may keep it.
std::span<const numeric::ErrorCode> UserFaultCodes()
{
    return MessageCodes;
}

ShortText ErrorMessage(std::uint8_t code)
{
    // The first match wins: a second entry for the same code would never be shown.
    for (const MessageEntry& entry : Messages) {
        if (entry.code == code)
            return ShortText(entry.text);
    }
    // The code is 0 to 255, so IntToText gives one to three digits and no sign; with the 23
    // characters here the text is at most 26 long, well within ShortText's capacity.
    ShortText text("evaluate runtime error ");
    text.Append(IntToText(code).View());
    return text;
}

} // namespace numora::engine
