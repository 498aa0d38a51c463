// Commands: a whole line that, upper-cased and without spaces, is one of the
// command words (or FIX, SCI, ENG with a positive number of places).
#include "calc/engine/engine.h"
#include "calc/engine/preprocessor.h"
#include "calc/numeric/numeric.h"
#include "dosio/dosio.h"

#include <array>

namespace numora::engine {
namespace {

constexpr std::array<std::string_view, 11> Commands = {
    "EXIT", "STAT", "CLEAR", "DEGREE", "RADIAN", "GRAD", "ALL", "MODE", "FIX", "SCI", "ENG",
};

// Indexed by TrigMode and DisplayFormat; a damaged setting reads entry 0.
constexpr std::array<std::string_view, 3> AngleNames = {"degree", "radian", "grad  "};
constexpr std::array<std::string_view, 4> FormatNames = {"fix", "sci", "eng", "all"};

template <std::size_t N>
std::string_view NameFor(const std::array<std::string_view, N>& names, std::uint8_t index)
{
    return index < N ? names[index] : names[0];
}

ShortText ModeLine()
{
    ShortText line(NameFor(AngleNames, numeric::TrigMode));
    line.Append("   ");
    line.Append(NameFor(FormatNames, DisplayFormat));
    line.Append(' ');
    if (DisplayFormat != 3)
        line.Append(IntToText(DisplayDigits).View());
    return line;
}

// "FIX", "SCI" or "ENG" (format 0, 1, 2) with the rest of the line as the
// number of places; false when the argument is not a positive number.
bool SetDisplayFormat(std::uint8_t format, std::string_view argument)
{
    CalcNumber value;
    if (argument.empty() || numeric::ConvertNumber(argument, value) != 0)
        return false;
    if (value <= CalcNumber{})
        return false;
    const CalcNumber limit = CalcNumber::FromInt(CalcTraits::MaxDisplayDigits + 1);
    std::uint8_t places = CalcTraits::MaxDisplayDigits;
    if (value < limit)
        places = static_cast<std::uint8_t>(numeric::TruncToInt(value));
    DisplayFormat = format;
    DisplayDigits = places;
    return true;
}

// Carries out `s` when it is a command; false when it is not one. `shown`
// receives the line MODE shows.
bool CarryOut(std::string_view s, ShortText& shown)
{
    if (s == "EXIT")
        dosio::Terminate(0);
    if (s == "STAT") {
        StatMode = StatMode == 0 ? 1 : 0;
    } else if (s == "CLEAR") {
        numeric::ClearRegisters(StatMode != 0 ? 4 : 0);
    } else if (s == "DEGREE" || s == "RADIAN" || s == "GRAD") {
        numeric::TrigMode = s == "DEGREE" ? 0 : s == "RADIAN" ? 1 : 2;
    } else if (s == "ALL") {
        DisplayFormat = 3;
    } else if (s == "MODE") {
        shown = ModeLine();
    } else {
        std::string_view word = s.substr(0, 3);
        std::uint8_t format = word == "FIX" ? 0 : word == "SCI" ? 1 : word == "ENG" ? 2 : 3;
        if (format == 3 || !SetDisplayFormat(format, s.substr(3)))
            return false;
    }
    return true;
}

} // namespace

std::span<const std::string_view> CommandWords()
{
    return Commands;
}

CommandOutcome RunCommand(const ShortText& line)
{
    CommandOutcome outcome;
    ShortText s = line;
    UpperCaseText(s);
    StripSpaces(s);
    if (s.Empty()) {
        outcome.carried_out = true;
        return outcome;
    }
    outcome.carried_out = CarryOut(s.View(), outcome.shown);
    outcome.ends_line = outcome.carried_out;
    return outcome;
}

} // namespace numora::engine
