// Error messages: the text shown for each failure code.
#include "calc/engine/engine.h"
#include "calc/engine/preprocessor.h"

#include <array>
#include <string_view>

namespace numora::engine {
namespace {

struct MessageEntry {
    std::uint8_t code;
    std::string_view text;
};

constexpr std::array<MessageEntry, 20> Messages = {{
    {106, "invalid numeric format"},
    {200, "division by zero"},
    {205, "floating point overflow"},
    {206, "floating point underflow"},
    {207, "invalid floating point operation"},
    {220, "** break **"},
    {225, "syntax error"},
    {226, "missing or invalid function argument"},
    {227, "missing or invalid operator argument"},
    {228, "missing operator"},
    {229, "wrong number of parameters"},
    {230, "missing parameter"},
    {231, "unexpected comma"},
    {232, "constant out of range"},
    {233, "invalid constant"},
    {234, "matched closing bracket not found"},
    {235, "null bracketed content ()"},
    {236, "closing bracket without opening"},
    {237, "missing opening bracket"},
    {238, "too many levels of brackets"},
}};

} // namespace

ShortText ErrorMessage(std::uint8_t code)
{
    for (const MessageEntry& entry : Messages) {
        if (entry.code == code)
            return ShortText(entry.text);
    }
    ShortText text("evaluate runtime error ");
    text.Append(IntToText(code).View());
    return text;
}

} // namespace numora::engine
