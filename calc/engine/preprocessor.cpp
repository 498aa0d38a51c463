// Pre-processor: the recognisers in their fixed order, number cleaning, and
// the reformatted line that tracks how far recognition got.
#include "calc/engine/preprocessor.h"

#include "calc/engine/engine.h"
#include "calc/numeric/numeric.h"

#include <algorithm>
#include <cstring>

namespace numora::engine {

using TC = TokenCode;

// ORDER: the recognition order; one name that begins another comes first.
const std::array<NameEntry, 9> OperatorNames = {{
    {"+", TC::Plus},
    {"-", TC::Minus},
    {"*", TC::Times},
    {"/", TC::Divide},
    {"%", TC::Modulo},
    {"^", TC::Power},
    {"(", TC::Open},
    {")", TC::Close},
    {",", TC::Comma},
}};

const std::array<NameEntry, 56> FunctionNames = {{
    {"ln", TC::Ln},           {"exp", TC::Exp},           {"log", TC::Log},
    {"lg", TC::Lg},           {"sqr", TC::Sqr},           {"sinh", TC::Sinh},
    {"cosh", TC::Cosh},       {"tanh", TC::Tanh},         {"sin", TC::Sin},
    {"cos", TC::Cos},         {"tan", TC::Tan},           {"asinh", TC::Asinh},
    {"acosh", TC::Acosh},     {"atanh", TC::Atanh},       {"asin", TC::Asin},
    {"acos", TC::Acos},       {"atan", TC::Atan},         {"atn2", TC::Atn2},
    {"deg", TC::Deg},         {"rad", TC::Rad},           {"fp", TC::Fp},
    {"ip", TC::Ip},           {"rnd", TC::Rnd},           {"abs", TC::Abs},
    {"sgn", TC::Sgn},         {"hms", TC::Hms},           {"hr", TC::Hr},
    {"!", TC::Factorial},     {"nCr", TC::NCr},           {"nPr", TC::NPr},
    {"lcm", TC::Lcm},         {"gcd", TC::Gcd},           {"snormal", TC::Snormal},
    {"poisson", TC::Poisson}, {"binomial", TC::Binomial}, {"add", TC::Add},
    {"del", TC::Del},         {"stdX", TC::StdX},         {"stdY", TC::StdY},
    {"stdPX", TC::StdPX},     {"stdPY", TC::StdPY},       {"avgXY", TC::AvgXY},
    {"avgYX", TC::AvgYX},     {"avgX", TC::AvgX},         {"avgY", TC::AvgY},
    {"slope", TC::Slope},     {"intcp", TC::Intcp},       {"pearson", TC::Pearson},
    {"min", TC::Min},         {"max", TC::Max},           {"len", TC::Len},
    {"ssq", TC::Ssq},         {"sum", TC::Sum},           {"fv", TC::Fv},
    {"pv", TC::Pv},           {"pmt", TC::Pmt},
}};

namespace {

// Scratch for the text of the number being recognised, so that a number
// does not clear a fresh 256-byte text.
ShortText NumberText;

char UpperChar(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

std::string_view Remaining(const ParseState& state)
{
    return state.input.View().substr(state.next_index - 1);
}

std::uint8_t ParsedLength(const ParseState& state)
{
    return state.parsed.length;
}

bool LastCodeIn(const ParseState& state, const CodeClass& cls)
{
    return state.tail != nullptr && cls.Has(state.tail->code);
}

bool MatchSign(ParseState& state)
{
    char ch = Remaining(state)[0];
    if (ch != '+' && ch != '-')
        return false;
    if (state.tail != nullptr && !LastCodeIn(state, SignContextCodes))
        return false;
    TokenCode code = ch == '-' ? TC::Negate : TC::SignPlus;
    AppendToken(state.tail, code, ParsedLength(state), CalcNumber{});
    state.parsed.Append(ch);
    ++state.next_index;
    return true;
}

// The entries of one name table grouped by their upper-cased first
// character, each group in table order: only the names that can match the
// next character are tried, in the same order as a scan of the whole table.
constexpr std::size_t MaxNameLength = 16;

template <std::size_t Size> struct NameIndex {
    std::array<std::uint8_t, 257> start{}; // group of byte c: order[start[c]..start[c + 1])
    std::array<std::uint8_t, Size> order{};
    // Each entry's name upper-cased, `upper_length` characters of it.
    std::array<std::array<char, MaxNameLength>, Size> upper{};
    std::array<std::uint8_t, Size> upper_length{};
};

template <std::size_t Size> NameIndex<Size> IndexNames(const std::array<NameEntry, Size>& names)
{
    NameIndex<Size> index;
    std::array<std::uint8_t, 256> counts{};
    for (const NameEntry& entry : names)
        ++counts[static_cast<unsigned char>(UpperChar(entry.text[0]))];
    for (std::size_t c = 0; c < counts.size(); ++c)
        index.start[c + 1] = static_cast<std::uint8_t>(index.start[c] + counts[c]);
    std::array<std::uint8_t, 256> filled{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto c = static_cast<unsigned char>(UpperChar(names[i].text[0]));
        index.order[index.start[c] + filled[c]++] = static_cast<std::uint8_t>(i);
        std::string_view text = names[i].text.substr(0, MaxNameLength);
        for (std::size_t k = 0; k < text.size(); ++k)
            index.upper[i][k] = UpperChar(text[k]);
        index.upper_length[i] = static_cast<std::uint8_t>(text.size());
    }
    return index;
}

const NameIndex<OperatorNames.size()> OperatorIndex = IndexNames(OperatorNames);
const NameIndex<FunctionNames.size()> FunctionIndex = IndexNames(FunctionNames);

// `upper` is the name upper-cased, as the input is. Its first character is
// the one that chose the name's group, the input's own, so the comparison
// starts at the second.
bool MatchName(ParseState& state, const NameEntry& name, std::string_view upper)
{
    std::string_view rest = Remaining(state);
    if (rest.size() < upper.size())
        return false;
    for (std::size_t k = 1; k < upper.size(); ++k) {
        if (rest[k] != upper[k])
            return false;
    }
    state.next_index += name.text.size();
    bool spaced = SpacedCodes.Has(name.code);
    if (spaced && state.tail != nullptr && !LastCodeIn(state, SpacedCodes))
        state.parsed.Append(' ');
    AppendToken(state.tail, name.code, ParsedLength(state), CalcNumber{});
    state.parsed.Append(name.text);
    if (spaced)
        state.parsed.Append(' ');
    return true;
}

template <std::size_t Size>
bool MatchAnyName(ParseState& state, const std::array<NameEntry, Size>& names,
                  const NameIndex<Size>& index)
{
    auto c = static_cast<unsigned char>(Remaining(state)[0]);
    for (std::size_t k = index.start[c]; k < index.start[c + 1]; ++k) {
        std::size_t i = index.order[k];
        if (MatchName(state, names[i], {index.upper[i].data(), index.upper_length[i]}))
            return true;
    }
    return false;
}

bool MatchRegister(ParseState& state)
{
    std::string_view rest = Remaining(state);
    if (rest.size() < 2)
        return false;
    CalcNumber value;
    if (rest[0] == 'P' && rest[1] == 'I')
        value = numeric::FnPi();
    else if (rest[0] == 'R' && rest[1] == '#')
        value = numeric::NextRandom();
    else if (rest[0] == 'R' && IsDigit(rest[1]))
        value = numeric::RegisterBank[static_cast<std::size_t>(rest[1] - '0')];
    else
        return false;
    AppendToken(state.tail, TC::Number, ParsedLength(state), value);
    state.parsed.Append(rest.substr(0, 2));
    state.parsed.Append(' ');
    state.next_index += 2;
    return true;
}

// Whether the conversion of the whole rest, which stopped at `stop` inside
// it, already gave the value of its first `length` characters: when they are
// only digits and a point, converting them alone repeats the same steps on
// the same digits. A zero value may be a failed conversion and is redone.
bool HoldsPrefixValue(std::string_view rest, std::size_t stop, std::size_t length,
                      const CalcNumber& value)
{
    if (stop > rest.size() || numeric::IsZero(value))
        return false;
    return std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length),
                       [](char ch) { return IsDigit(ch) || ch == '.'; });
}

bool MatchNumber(ParseState& state)
{
    ErrorPosition = ParsedLength(state);
    std::string_view rest = Remaining(state);
    CalcNumber value;
    std::size_t stop = numeric::ConvertNumber(rest, value);
    std::size_t length = rest.size();
    if (stop == 1)
        return false;
    if (stop > 1) {
        if (stop <= rest.size() && rest[stop - 1] == '.')
            RaiseEvalError(ParsedLength(state), InvalidConstant);
        length = rest[stop - 2] == 'E' ? stop - 2 : stop - 1;
        if (!HoldsPrefixValue(rest, stop, length, value) &&
            numeric::ConvertNumber(rest.substr(0, length), value) != 0)
            RaiseEvalError(ParsedLength(state), ConstantOutOfRange);
    }
    ShortText& text = NumberText;
    text.Assign(rest.substr(0, length));
    state.next_index += length;
    CleanNumberText(text);
    AppendToken(state.tail, TC::Number, ParsedLength(state), value);
    state.parsed.Append(text.View());
    return true;
}

bool MatchToken(ParseState& state)
{
    return MatchSign(state) || MatchAnyName(state, OperatorNames, OperatorIndex) ||
           MatchRegister(state) || MatchNumber(state) ||
           MatchAnyName(state, FunctionNames, FunctionIndex);
}

} // namespace

void UpperCaseText(ShortText& text)
{
    for (std::size_t i = 1; i <= text.length; ++i)
        text[i] = UpperChar(text[i]);
}

namespace {

// `b` in every byte of a word.
constexpr std::uint64_t EveryByte(std::uint8_t b)
{
    return 0x0101010101010101ULL * b;
}

} // namespace

// Eight characters a step: a word without a space moves whole.
void StripSpaces(ShortText& text)
{
    char* chars = &text[1];
    std::size_t n = text.length;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, chars + i, 8);
        std::uint64_t x = word ^ EveryByte(' ');
        if (((x - EveryByte(1)) & ~x & EveryByte(0x80)) == 0) {
            std::memcpy(chars + kept, &word, 8);
            kept += 8;
            continue;
        }
        for (std::size_t k = i; k < i + 8; ++k) {
            if (chars[k] != ' ')
                chars[kept++] = chars[k];
        }
    }
    for (; i < n; ++i) {
        if (chars[i] != ' ')
            chars[kept++] = chars[i];
    }
    text.length = static_cast<std::uint8_t>(kept);
}

ShortText IntToText(std::int16_t value)
{
    char digits[8];
    std::size_t count = 0;
    int magnitude = value < 0 ? -static_cast<int>(value) : value;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    ShortText text;
    if (value < 0)
        text.Append('-');
    while (count > 0)
        text.Append(digits[--count]);
    return text;
}

void CleanNumberText(ShortText& text)
{
    // One walk finds the "E" and whether a point comes before it.
    std::string_view view = text.View();
    std::size_t e_offset = std::string_view::npos;
    bool has_point = false;
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (view[i] == 'E') {
            e_offset = i;
            break;
        }
        has_point = has_point || view[i] == '.';
    }
    bool has_exponent = e_offset != std::string_view::npos;
    int exponent = 0;
    if (has_exponent) {
        std::string_view written = view.substr(e_offset + 1);
        bool negative = !written.empty() && written[0] == '-';
        for (char ch : written) {
            if (IsDigit(ch))
                exponent = std::min(exponent * 10 + (ch - '0'), 99999); // bounded by the caller
        }
        exponent = negative ? -exponent : exponent;
        text.length = static_cast<std::uint8_t>(e_offset);
    }
    if (text.length > 0 && text[1] == '.') { // "0" put in front, in place
        std::size_t kept = std::min<std::size_t>(text.length, ShortText::Capacity - 1);
        std::copy_backward(&text[1], &text[1] + kept, &text[2] + kept);
        text[1] = '0';
        text.length = static_cast<std::uint8_t>(kept + 1);
    }
    if (has_point) {
        while (text[text.length] == '0')
            --text.length;
    }
    if (text.length > 0 && text[text.length] == '.')
        --text.length;
    if (has_exponent) {
        text.Append('E');
        text.Append(
            IntToText(static_cast<std::int16_t>(std::clamp(exponent, -32768, 32767))).View());
    }
}

void Preprocess(ParseState& state)
{
    state.recognising = true;
    while (state.next_index <= state.input.length) {
        state.token_index = state.next_index;
        state.token_parsed = state.parsed.length;
        if (!MatchToken(state))
            RaiseEvalError(ParsedLength(state), SyntaxError);
    }
    state.recognising = false;
    while (state.parsed.length > 0 && state.parsed[state.parsed.length] == ' ')
        --state.parsed.length;
    ReformattedLine.Assign(state.parsed.View());
    if (state.tail == nullptr)
        RaiseEvalError(0, NoTokenFault);
    // Tokens cut off a full line carry position 255; when the cut line then
    // lost a trailing space they would point past its end.
    for (TokenNode* node = state.tail; node != nullptr && node->position > state.parsed.length;
         node = node->prev)
        node->position = state.parsed.length;
}

void ReformatAfterFailure(ParseState& state)
{
    if (!state.recognising)
        return;
    state.recognising = false;
    ReformattedLine.Assign(state.parsed.View().substr(0, state.token_parsed));
    ReformattedLine.Append(state.input.View().substr(state.token_index - 1));
}

} // namespace numora::engine

namespace numora::engine {

std::span<const std::string_view> NameTable()
{
    static const auto table = [] {
        std::array<std::string_view, OperatorNames.size() + FunctionNames.size()> names{};
        std::size_t i = 0;
        for (const NameEntry& entry : OperatorNames)
            names[i++] = entry.text;
        for (const NameEntry& entry : FunctionNames)
            names[i++] = entry.text;
        return names;
    }();
    return table;
}

} // namespace numora::engine
