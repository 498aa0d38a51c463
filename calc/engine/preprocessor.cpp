// Pre-processor: the recognisers in their fixed order, number cleaning, and
// the reformatted line that tracks how far recognition got.
#include "calc/engine/preprocessor.h"

#include "base/byte_lanes.h"
#include "calc/engine/engine.h"
#include "calc/numeric/numeric.h"

#include <algorithm>
#include <bit>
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

using lanes::LanesEqual;

constexpr CalcNumber ZeroValue{};
// 1 for the codes after which "+" and "-" are signs.
constexpr CodeMarks SignContext = MarksOf(std::array<CodeClass, 1>{SignContextCodes});

// Scratch for the text of a number that needs more than trimming, so that
// such a number does not clear a fresh 256-byte text.
ShortText NumberText;

char UpperChar(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// The entries of one name table grouped by their upper-cased first
// character, each group in table order: only the names that can match the
// next character are tried, in the same order as a scan of the whole table.
constexpr std::size_t MaxNameLength = 16;

template <std::size_t Size> struct NameIndex {
    std::array<std::uint8_t, 257> start{}; // group of byte c: order[start[c]..start[c + 1])
    std::array<std::uint8_t, Size> order{};
    // Each entry's name upper-cased, `upper_length` characters of it, and
    // as written, padded to MaxNameLength characters for a copy of that size.
    std::array<std::array<char, MaxNameLength>, Size> upper{};
    std::array<std::uint8_t, Size> upper_length{};
    std::array<std::array<char, MaxNameLength>, Size> written{};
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
        std::copy(text.begin(), text.end(), index.written[i].begin());
        index.upper_length[i] = static_cast<std::uint8_t>(text.size());
    }
    return index;
}

const NameIndex<FunctionNames.size()> FunctionIndex = IndexNames(FunctionNames);

// What a token beginning with a given character can be. The recognisers
// run in a fixed order, and each accepts only certain first characters: a
// sign or operator ("+" and "-" are a sign where a sign may stand, else an
// operator), a register ("PI", "R#", "Rn") or else a function name, a
// number (a digit or "."), a function name. So the first character chooses
// the recogniser that the fixed order would reach first with a match.
// The two that cannot fail come first, so that one comparison tells them.
enum class Start : std::uint8_t { Sign, Operator, None, Register, Number, Name };

bool CannotFail(Start kind)
{
    return kind <= Start::Operator;
}

struct StartTable {
    std::array<Start, 256> kind;
    std::array<TokenCode, 256> operator_code{};
};

StartTable ClassifyStarts()
{
    StartTable table;
    table.kind.fill(Start::None);
    for (const NameEntry& entry : FunctionNames)
        table.kind[static_cast<unsigned char>(UpperChar(entry.text[0]))] = Start::Name;
    for (char ch = '0'; ch <= '9'; ++ch)
        table.kind[static_cast<unsigned char>(ch)] = Start::Number;
    table.kind['.'] = Start::Number;
    table.kind['P'] = Start::Register;
    table.kind['R'] = Start::Register;
    for (const NameEntry& entry : OperatorNames) {
        auto c = static_cast<unsigned char>(entry.text[0]);
        table.kind[c] = Start::Operator;
        table.operator_code[c] = entry.code;
    }
    table.kind['+'] = Start::Sign;
    table.kind['-'] = Start::Sign;
    table.operator_code['+'] = TC::Plus;
    table.operator_code['-'] = TC::Minus;
    return table;
}

const StartTable Starts = ClassifyStarts();

// The recognition run's working values, apart from ParseState (the run
// measured faster so): the input from its first character, the next one's
// index, the parsed text's characters and length, and the last token.
struct Scan {
    const char* input;
    std::size_t next;
    std::size_t end;
    char* parsed;
    std::size_t length;
    TokenNode* tail;
    bool checked;
    // The token recognised, appended when its recogniser returns.
    TokenCode code;
    std::uint8_t position;
};

// Appends what fits of `text` to the parsed text.
void AppendParsed(Scan& scan, std::string_view text)
{
    std::size_t n = std::min(text.size(), ShortText::Capacity - scan.length);
    for (std::size_t k = 0; k < n; ++k)
        scan.parsed[scan.length + k] = text[k];
    scan.length += n;
}

// AppendParsed for `n` characters at `text` when MaxNameLength of them can be read
// there: one copy of that size when the parsed text has room for it.
void AppendParsedPadded(Scan& scan, const char* text, std::size_t n)
{
    if (n <= MaxNameLength && scan.length + MaxNameLength <= ShortText::Capacity) {
        std::memcpy(scan.parsed + scan.length, text, MaxNameLength);
        scan.length += n;
    } else {
        AppendParsed(scan, {text, n});
    }
}

void AppendParsed(Scan& scan, char ch)
{
    if (scan.length < ShortText::Capacity)
        scan.parsed[scan.length++] = ch;
}

// The recognised token is to be appended at the parsed text's length (its
// value, for a number, is the run's `value`).
void BeginToken(Scan& scan, TokenCode code)
{
    scan.code = code;
    scan.position = static_cast<std::uint8_t>(scan.length);
}

// AppendToken, without its two checks when the pool holds a node for each
// character left (`checked` false): ErrorPosition is then set to the last
// token's position when the run ends, and before anything that might raise
// a fault without setting it.
void AppendBegunToken(Scan& scan, const CalcNumber& value)
{
    if (scan.checked)
        AppendToken(scan.tail, scan.code, scan.position, value);
    else
        LinkNewNode(scan.tail, scan.code, scan.position, value);
}

// The code of "+" or "-": a sign where a sign may stand, else an operator.
TokenCode SignOrOperator(const Scan& scan, char ch)
{
    bool sign = scan.tail == nullptr || SignContextCodes.Has(scan.tail->code);
    return ch == '-' ? (sign ? TC::Negate : TC::Minus) : (sign ? TC::SignPlus : TC::Plus);
}

// The first function name of the table that the input at `rest` begins
// with, or -1. A name's group is that of its first character, the input's
// own, so the comparison starts at the second; the names are upper-cased as
// the input is.
int FunctionAt(std::string_view rest)
{
    auto c = static_cast<unsigned char>(rest[0]);
    for (std::size_t k = FunctionIndex.start[c]; k < FunctionIndex.start[c + 1]; ++k) {
        std::size_t i = FunctionIndex.order[k];
        std::size_t size = FunctionIndex.upper_length[i];
        if (rest.size() < size)
            continue;
        const char* upper = FunctionIndex.upper[i].data();
        std::size_t m = 1;
        while (m < size && rest[m] == upper[m])
            ++m;
        if (m == size)
            return static_cast<int>(i);
    }
    return -1;
}

bool MatchFunctionName(Scan& scan)
{
    int found = FunctionAt({scan.input + scan.next, scan.end - scan.next});
    if (found < 0)
        return false;
    const NameEntry& name = FunctionNames[static_cast<std::size_t>(found)];
    scan.next += name.text.size();
    bool spaced = SpacedCodes.Has(name.code);
    if (spaced && scan.tail != nullptr && !SpacedCodes.Has(scan.tail->code))
        AppendParsed(scan, ' ');
    BeginToken(scan, name.code);
    AppendParsedPadded(scan, FunctionIndex.written[static_cast<std::size_t>(found)].data(),
                       name.text.size());
    if (spaced)
        AppendParsed(scan, ' ');
    return true;
}

bool MatchRegister(Scan& scan, CalcNumber& value)
{
    if (scan.end - scan.next < 2)
        return false;
    char first = scan.input[scan.next];
    char second = scan.input[scan.next + 1];
    if (first == 'P' && second == 'I')
        value = numeric::FnPi();
    else if (first == 'R' && second == '#') {
        if (scan.tail != nullptr) // as the last token's AppendToken left it
            ErrorPosition = scan.tail->position;
        value = numeric::NextRandom();
    } else if (first == 'R' && IsDigit(second))
        value = numeric::RegisterBank[static_cast<std::size_t>(second - '0')];
    else
        return false;
    BeginToken(scan, TC::Number);
    AppendParsed(scan, first);
    AppendParsed(scan, second);
    AppendParsed(scan, ' ');
    scan.next += 2;
    return true;
}

// Whether a number's text (digits, at most one point, an "E" and the
// exponent's sign and digits) has an "E" or a point. `readable` characters
// can be read at the text's start, at least the text.
void NumberShape(std::string_view text, std::size_t readable, bool& plain, bool& has_point)
{
    // The word's first character is its low byte.
    if (std::endian::native == std::endian::little && text.size() <= 8 && readable >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data(), 8);
        std::uint64_t inside =
            text.size() == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * text.size())) - 1;
        plain = (LanesEqual(word, 'E') & inside) == 0;
        has_point = (LanesEqual(word, '.') & inside) != 0;
        return;
    }
    plain = text.find('E') == std::string_view::npos;
    has_point = text.find('.') != std::string_view::npos;
}

// The length of the number at the start of `rest` (0 when none) and its
// value; `parsed_length` is where its text goes. Raises SyntaxError (through
// ErrorPosition), ConstantOutOfRange, InvalidConstant. `plain` tells whether the text is only
// digits and a point, `has_point` whether it has one; `readable` is as for NumberShape.
std::size_t NumberAt(std::string_view rest, std::size_t readable, std::uint8_t parsed_length,
                     CalcNumber& value, bool& plain, bool& has_point)
{
    ErrorPosition = parsed_length;
    std::size_t stop = numeric::ConvertNumber(rest, value);
    std::size_t length = rest.size();
    if (stop == 1)
        return 0;
    if (stop > 1) {
        if (stop <= rest.size() && rest[stop - 1] == '.')
            RaiseEvalError(parsed_length, InvalidConstant);
        length = rest[stop - 2] == 'E' ? stop - 2 : stop - 1;
    }
    NumberShape(rest.substr(0, length), readable, plain, has_point);
    // The conversion of the whole rest, which stopped inside it, already gave
    // the value of its first `length` characters when they are only digits
    // and a point: converting them alone repeats the same steps on the same
    // digits. A zero value may be a failed conversion and is redone.
    if (stop > 1) {
        bool holds = stop <= rest.size() && plain && !numeric::IsZero(value);
        if (!holds && numeric::ConvertNumber(rest.substr(0, length), value) != 0)
            RaiseEvalError(parsed_length, ConstantOutOfRange);
    }
    return length;
}

// Appends the tidied text of an accepted number (as CleanNumberText makes
// it). Digits with at most a point, not first, need only their trailing
// fraction zeros and point cut, which is done on the way.
void PutNumberText(Scan& scan, std::string_view text, bool plain, bool has_point)
{
    if (!plain || text[0] == '.') {
        NumberText.Assign(text);
        CleanNumberText(NumberText);
        AppendParsed(scan, NumberText.View());
        return;
    }
    std::size_t kept = text.size();
    if (has_point) {
        while (text[kept - 1] == '0')
            --kept;
        if (text[kept - 1] == '.')
            --kept;
    }
    // The number lies in the input, which has ShortText::Capacity places.
    if (static_cast<std::size_t>(text.data() - scan.input) + MaxNameLength <= ShortText::Capacity)
        AppendParsedPadded(scan, text.data(), kept);
    else
        AppendParsed(scan, text.substr(0, kept));
}

bool MatchNumber(Scan& scan, CalcNumber& value)
{
    std::string_view rest{scan.input + scan.next, scan.end - scan.next};
    bool plain = false;
    bool has_point = false;
    std::size_t length = NumberAt(rest, ShortText::Capacity - scan.next,
                                  static_cast<std::uint8_t>(scan.length), value, plain, has_point);
    if (length == 0)
        return false;
    scan.next += length;
    BeginToken(scan, TC::Number);
    PutNumberText(scan, rest.substr(0, length), plain, has_point);
    return true;
}

// Recognises the token at the next character, `ch`, of start `kind`; false
// when nothing does.
bool MatchToken(Scan& scan, char ch, Start kind, CalcNumber& value)
{
    switch (kind) {
    case Start::Sign:
    case Start::Operator:
        BeginToken(scan, kind == Start::Sign
                             ? SignOrOperator(scan, ch)
                             : Starts.operator_code[static_cast<unsigned char>(ch)]);
        AppendParsed(scan, ch);
        ++scan.next;
        return true;
    case Start::Number:
        return MatchNumber(scan, value);
    case Start::Register:
        if (MatchRegister(scan, value))
            return true;
        [[fallthrough]];
    case Start::Name:
        return MatchFunctionName(scan);
    case Start::None:
        break;
    }
    return false;
}

} // namespace

void UpperCaseText(ShortText& text)
{
    for (std::size_t i = 1; i <= text.length; ++i)
        text[i] = UpperChar(text[i]);
}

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
        if (LanesEqual(word, ' ') == 0) {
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

namespace {

// The first `left` characters of `word` (upper-cased; `spaces` the top bit
// of each of them that is a space) at `to + kept` without the spaces, as
// whole words (what follows is overwritten later); the new `kept`.
std::size_t PutWord(char* to, std::size_t kept, std::uint64_t word, std::uint64_t spaces,
                    std::size_t left)
{
    while (spaces != 0) {
        auto at = static_cast<std::size_t>(std::countr_zero(spaces)) / 8;
        std::memcpy(to + kept, &word, 8);
        kept += at;
        // Past the space; `at` is at most 7, so the shifts stay in range.
        word = (word >> (8 * at)) >> 8;
        spaces = (spaces >> (8 * at)) >> 8;
        left -= at + 1;
    }
    std::memcpy(to + kept, &word, 8);
    return kept + left;
}

// Eight characters a step, upper-cased; `readable` characters can be read
// at the line's start, at least the line. The last characters are a step
// of their own when eight can be read there.
void LoadWords(ShortText& text, std::string_view line, std::size_t readable)
{
    std::size_t n = std::min(line.size(), ShortText::Capacity);
    const char* from = line.data();
    char* to = &text[1];
    std::size_t kept = 0;
    std::size_t i = 0;
    // A word's first character is its low byte.
    constexpr bool ByWords = std::endian::native == std::endian::little;
    for (; ByWords && i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, from + i, 8);
        word = lanes::UpperCased(word);
        // The top bit of each byte that is a space, exactly.
        kept = PutWord(to, kept, word, LanesEqual(word, ' '), 8);
    }
    // Eight places from `i` are also writable at `kept`, which is at most `i`.
    if (ByWords && i < n && i + 8 <= std::min(readable, ShortText::Capacity)) {
        std::uint64_t word = 0;
        std::memcpy(&word, from + i, 8);
        word = lanes::UpperCased(word);
        std::size_t left = n - i; // 1..7
        std::uint64_t inside = (std::uint64_t{1} << (8 * left)) - 1;
        kept = PutWord(to, kept, word, LanesEqual(word, ' ') & inside, left);
        i = n;
    }
    for (; i < n; ++i) {
        char ch = UpperChar(from[i]);
        to[kept] = ch;
        kept += ch != ' ' ? 1 : 0;
    }
    text.length = static_cast<std::uint8_t>(kept);
}

} // namespace

void LoadUpperStripped(ShortText& text, std::string_view line)
{
    LoadWords(text, line, line.size());
}

void LoadUpperStripped(ShortText& text, const ShortText& line)
{
    // Its 255 places can be read, whatever its length.
    LoadWords(text, line.View(), ShortText::Capacity);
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
    Scan scan{&state.input[1],
              state.next_index - 1,
              state.input.length,
              &state.parsed[1],
              state.parsed.length,
              state.tail,
              false,
              TC::Number,
              0};
    const std::size_t first_node = NodePoolMark();
    // A token takes at least a character.
    scan.checked = NodesLeft() < scan.end - scan.next;
    while (scan.next < scan.end) {
        char ch = scan.input[scan.next];
        Start kind = Starts.kind[static_cast<unsigned char>(ch)];
        if (!scan.checked && CannotFail(kind)) {
            // Tokens that cannot fail, one after the other on a short path
            // whose working values are plain locals.
            const char* input = scan.input;
            const std::size_t end = scan.end;
            char* parsed = scan.parsed;
            std::size_t next = scan.next;
            std::size_t length = scan.length;
            TokenNode* tail = scan.tail;
            NodeRun nodes = NodeRun::Begin();
            do {
                bool sign =
                    kind == Start::Sign &&
                    (tail == nullptr || SignContext[static_cast<std::size_t>(tail->code)] != 0);
                TokenCode code = Starts.operator_code[static_cast<unsigned char>(ch)];
                if (sign)
                    code = ch == '-' ? TC::Negate : TC::SignPlus;
                nodes.Take(tail, code, static_cast<std::uint8_t>(length), ZeroValue);
                if (length < ShortText::Capacity)
                    parsed[length++] = ch;
                if (++next == end)
                    break;
                ch = input[next];
                kind = Starts.kind[static_cast<unsigned char>(ch)];
            } while (CannotFail(kind));
            scan.next = next;
            scan.length = length;
            scan.tail = tail;
            nodes.End();
            continue;
        }
        // Where this token began, for the reformatted line of a failure.
        state.token_index = scan.next + 1;
        state.token_parsed = static_cast<std::uint8_t>(scan.length);
        CalcNumber value{};
        if (!MatchToken(scan, ch, kind, value))
            RaiseEvalError(static_cast<std::uint8_t>(scan.length), SyntaxError);
        AppendBegunToken(scan, value);
    }
    state.next_index = scan.next + 1;
    state.parsed.length = static_cast<std::uint8_t>(scan.length);
    // The run's nodes are the pool's next ones, in order.
    if (state.head == nullptr && scan.tail != nullptr)
        state.head = NodeAtMark(first_node);
    state.tail = scan.tail;
    if (scan.tail != nullptr)
        ErrorPosition = scan.tail->position;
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
    ReformattedLine.Assign({&state.parsed[1], state.token_parsed});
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
