// Commands: a whole line that, upper-cased and without spaces, is one of the
// command words (or FIX, SCI, ENG with a positive number of places).
#include "calc/engine/engine.h"
#include "calc/engine/preprocessor.h"
#include "calc/numeric/numeric.h"
#include "dosio/dosio.h"

#include <algorithm>
#include <array>

namespace numora::engine {
namespace {

constexpr std::array<std::string_view, 11> Commands = {
    "EXIT", "STAT", "CLEAR", "DEGREE", "RADIAN", "GRAD", "ALL", "MODE", "FIX", "SCI", "ENG",
};

using numeric::AngleUnit;

// ORDER: AngleUnit and NumberFormat. A damaged setting reads entry 0.
constexpr std::array<std::string_view, 3> AngleNames = {"degree", "radian", "grad  "};
constexpr std::array<std::string_view, 4> FormatNames = {"fix", "sci", "eng", "all"};
static_assert(AngleNames.size() == static_cast<std::size_t>(numeric::LastAngleUnit) + 1);
static_assert(FormatNames.size() == static_cast<std::size_t>(LastFormat) + 1);

template <std::size_t N, typename Setting>
std::string_view NameFor(const std::array<std::string_view, N>& names, Setting setting)
{
    auto index = static_cast<std::size_t>(setting);
    return index < N ? names[index] : names[0];
}

ShortText ModeLine()
{
    ShortText line(NameFor(AngleNames, numeric::TrigMode));
    line.Append("   ");
    line.Append(NameFor(FormatNames, DisplayFormat));
    line.Append(' ');
    if (DisplayFormat != NumberFormat::All)
        line.Append(IntToText(DisplayDigits).View());
    return line;
}

// The format a "FIX", "SCI" or "ENG" word sets; false for any other word.
bool FormatWord(std::string_view word, NumberFormat& format)
{
    if (word == "FIX")
        format = NumberFormat::Fix;
    else if (word == "SCI")
        format = NumberFormat::Sci;
    else if (word == "ENG")
        format = NumberFormat::Eng;
    else
        return false;
    return true;
}

// `format` with the argument as the number of places; false when the
// argument is not a positive number.
bool SetDisplayFormat(NumberFormat format, std::string_view argument)
{
    CalcNumber value;
    if (argument.empty() || numeric::ConvertNumber(argument, value) != 0)
        return false;
    if (value <= CalcNumber{})
        return false;
    const CalcNumber limit = CalcNumber::FromInt(MaxDigits + 1);
    std::uint8_t places = MaxDigits;
    if (value < limit)
        places = static_cast<std::uint8_t>(numeric::TruncToInt(value));
    DisplayFormat = format;
    DisplayDigits = places;
    return true;
}

// The characters a command line can hold: letters, and the digits, point,
// signs and spaces of a FIX, SCI or ENG argument.
constexpr std::array<bool, 256> CommandChars = [] {
    std::array<bool, 256> chars{};
    for (std::size_t c = 'A'; c <= 'Z'; ++c)
        chars[c] = chars[c + ('a' - 'A')] = true;
    for (std::size_t c = '0'; c <= '9'; ++c)
        chars[c] = true;
    for (unsigned char c : {'.', '+', '-', ' '})
        chars[c] = true;
    return chars;
}();

// False for a line with any other character, which no command matches: an
// expression shows one at its first bracket or operator, so it is turned
// down there, before the line is copied and tidied.
bool MayBeCommand(std::string_view line)
{
    return std::all_of(line.begin(), line.end(),
                       [](char ch) { return CommandChars[static_cast<unsigned char>(ch)]; });
}

// The line MODE shows, kept for the caller of RunCommand.
ShortText ModeText;

// Carries out `s` when it is a command; false when it is not one. `shown`
// receives the line MODE shows.
bool CarryOut(std::string_view s, std::string_view& shown)
{
    if (s == "EXIT")
        dosio::Terminate(0);
    if (s == "STAT") {
        StatMode = StatMode == 0 ? 1 : 0;
    } else if (s == "CLEAR") {
        numeric::ClearRegisters(StatMode != 0 ? 4 : 0);
    } else if (s == "DEGREE") {
        numeric::TrigMode = AngleUnit::Degree;
    } else if (s == "RADIAN") {
        numeric::TrigMode = AngleUnit::Radian;
    } else if (s == "GRAD") {
        numeric::TrigMode = AngleUnit::Grad;
    } else if (s == "ALL") {
        DisplayFormat = NumberFormat::All;
    } else if (s == "MODE") {
        ModeText = ModeLine();
        shown = ModeText.View();
    } else {
        NumberFormat format{};
        if (!FormatWord(s.substr(0, 3), format) || !SetDisplayFormat(format, s.substr(3)))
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
    if (!MayBeCommand(line.View()))
        return outcome;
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
