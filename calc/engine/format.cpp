// Result display format: the number's scientific text, edited as text into
// fixed, scientific or engineering notation with decimal rounding.
#include "calc/engine/format.h"

#include "calc/engine/format_internal.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace numora::engine {

NumberFormat DisplayFormat = DefaultFormat;
std::uint8_t DisplayDigits = DefaultDigits;

namespace {

constexpr std::array<char, 2> SignChars = {' ', '-'};

// A working text: a digit string of at most 63 characters (0-based here).
struct WorkText {
    std::array<char, 64> chars{};
    int length = 0;

    std::string_view View() const { return {chars.data(), static_cast<std::size_t>(length)}; }
    char& At(int offset) { return chars[static_cast<std::size_t>(offset)]; }
    char At(int offset) const { return chars[static_cast<std::size_t>(offset)]; }
    void Push(char ch)
    {
        if (length < 63)
            At(length++) = ch;
    }
    // Push of each character of `part`, in one copy of what fits.
    void PushAll(std::string_view part)
    {
        std::size_t n = std::min(part.size(), static_cast<std::size_t>(63 - length));
        std::copy_n(part.data(), n, chars.data() + length);
        length += static_cast<int>(n);
    }
    void Insert(int offset, char ch)
    {
        if (length >= 63)
            return;
        for (int i = length; i > offset; --i)
            At(i) = At(i - 1);
        At(offset) = ch;
        ++length;
    }
    void Erase(int offset)
    {
        for (int i = offset; i + 1 < length; ++i)
            At(i) = At(i + 1);
        --length;
    }
    int Find(char ch) const
    {
        std::size_t at = View().find(ch);
        return at == std::string_view::npos ? -1 : static_cast<int>(at);
    }
};

WorkText MakeText(std::string_view text)
{
    WorkText work;
    work.PushAll(text);
    return work;
}

struct SplitText {
    bool negative;
    WorkText mantissa;
    WorkText exponent;
};

SplitText SplitNumberText(const ShortText& sci)
{
    std::string_view view = sci.View();
    std::size_t e_at = view.find('E');
    if (e_at == std::string_view::npos)
        e_at = view.size();
    SplitText split{};
    split.negative = !view.empty() && view[0] == '-';
    split.mantissa = MakeText(view.substr(std::min<std::size_t>(1, e_at), e_at - 1));
    split.exponent = MakeText(e_at < view.size() ? view.substr(e_at + 1) : "+0");
    return split;
}

int ExponentValue(const WorkText& text)
{
    int value = 0;
    for (char ch : text.View()) {
        if (ch >= '0' && ch <= '9' && value < 10000)
            value = value * 10 + (ch - '0');
    }
    return text.length > 0 && text.chars[0] == '-' ? -value : value;
}

void AdjustExponent(WorkText& text, int delta)
{
    int width = text.length;
    int value = ExponentValue(text) + delta;
    int magnitude = value < 0 ? -value : value;
    WorkText sum;
    sum.Push(value < 0 ? '-' : '+');
    std::array<char, 8> digits{};
    int count = 0;
    do {
        digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        sum.Push(digits[static_cast<std::size_t>(--count)]);
    while (sum.length < width)
        sum.Insert(1, '0');
    text = sum;
}

bool IsZeroText(const WorkText& text)
{
    for (char ch : text.View()) {
        if (ch >= '1' && ch <= '9')
            return false;
    }
    return true;
}

void RoundDigits(WorkText& text, int places)
{
    int point = text.Find('.');
    if (point < 0 || places < 0 || places >= text.length - point - 1)
        return;
    char decider = text.At(point + 1 + places);
    text.length = point + 1 + places;
    if (decider > '4') {
        text.Insert(0, '0');
        for (int i = text.length - 1; i >= 0; --i) {
            char& ch = text.At(i);
            if (ch == '.')
                continue;
            if (ch == '9') {
                ch = '0';
                continue;
            }
            ++ch;
            break;
        }
        if (text.chars[0] == '0')
            text.Erase(0);
    }
    if (text.length > 0 && text.At(text.length - 1) == '.')
        --text.length;
}

// The point moved `count` places right (left when negative), with zeros
// beyond the digits and "0." for an empty whole part. Each part keeps its
// first 63 characters; the digits moved into a full fraction are the ones
// farthest from it that drop out. Written straight into the result.
WorkText ShiftPoint(const WorkText& text, int count)
{
    std::string_view view = text.View();
    std::size_t point = std::min(view.find('.'), view.size());
    std::string_view digits = view.substr(0, point);
    std::string_view tail = point < view.size() ? view.substr(point + 1) : std::string_view{};
    WorkText result;
    auto start_fraction = [&result](bool whole_empty, bool fraction_empty) {
        if (whole_empty) {
            result.Push('0');
            result.Push('.');
        } else if (!fraction_empty) {
            result.Push('.');
        }
    };
    if (count >= 0) {
        std::size_t moved = std::min(static_cast<std::size_t>(count), tail.size());
        std::size_t zeros = static_cast<std::size_t>(count) - moved;
        result.PushAll(digits);
        result.PushAll(tail.substr(0, moved));
        for (; zeros > 0 && result.length < 63; --zeros)
            result.Push('0');
        std::string_view rest = tail.substr(moved);
        start_fraction(result.length == 0, rest.empty());
        result.PushAll(rest);
    } else {
        std::size_t places = static_cast<std::size_t>(-static_cast<long long>(count));
        std::size_t moved = std::min(places, digits.size());
        std::string_view left = digits.substr(0, digits.size() - moved);
        std::size_t room = tail.size() < 63 ? 63 - tail.size() : 0;
        std::size_t kept = std::min(places, room);
        result.PushAll(left);
        start_fraction(left.empty(), kept == 0 && tail.empty());
        // The i-th place moved takes the i-th digit from the point's left, then zeros.
        for (std::size_t i = kept; i-- > 0;)
            result.Push(i < moved ? digits[digits.size() - 1 - i] : '0');
        result.PushAll(tail);
    }
    return result;
}

int IntegerDigits(const WorkText& text)
{
    int point = text.Find('.');
    return point < 0 ? text.length : point;
}

// Fixed notation, or false when the value must be shown in scientific.
bool FixedText(const SplitText& split, int e, int digits, WorkText& out)
{
    WorkText t = ShiftPoint(split.mantissa, e);
    RoundDigits(t, digits);
    if (IsZeroText(t) && !IsZeroText(split.mantissa))
        return false;
    RoundDigits(t, CalcTraits::FixedDigitLimit - IntegerDigits(t));
    if (IntegerDigits(t) > CalcTraits::FixedDigitLimit)
        return false;
    t.Insert(0, SignChars[split.negative ? 1 : 0]);
    for (int q = IntegerDigits(t) - 2; q > 2; q -= 3)
        t.Insert(q - 1, ',');
    out = t;
    return true;
}

WorkText ScientificDisplay(SplitText split, NumberFormat format, int digits)
{
    WorkText& m = split.mantissa;
    if (format != NumberFormat::All) {
        RoundDigits(m, digits);
        if (m.length >= 2 && m.chars[0] == '1' && m.chars[1] == '0') {
            m.Erase(1);
            AdjustExponent(split.exponent, 1);
        }
    }
    if (format == NumberFormat::Eng) {
        int e = ExponentValue(split.exponent);
        int k = e >= 0 ? e % 3 : (e + 1) % 3 + 2;
        m = ShiftPoint(m, k);
        AdjustExponent(split.exponent, -k);
    }
    WorkText result;
    result.Push(SignChars[split.negative ? 1 : 0]);
    result.PushAll(m.View());
    result.Push('E');
    result.PushAll(split.exponent.View());
    return result;
}

enum class FixedOutcome : std::uint8_t { Shown, Scientific, Unusual };

// FixedText's steps on the scientific text in its usual layout (sign, d.ddd,
// "E", exponent sign and digits), in one buffer: the digits set around the
// point as ShiftPoint sets them, rounded as RoundDigits rounds (room in front
// for a carry), then sign and commas written into `out`, which may be the
// text `sci` views: every character of `sci` is read before `out` is written.
// Unusual for any other layout, which takes the general steps.
FixedOutcome DirectFixedText(std::string_view sci, int digits, ShortText& out)
{
    constexpr int Significant = CalcTraits::SignificantDigits;
    constexpr int Limit = CalcTraits::FixedDigitLimit;
    constexpr std::size_t Mark = CalcTraits::SignificantDigits + 2; // the "E"
    if (sci.size() != static_cast<std::size_t>(CalcTraits::ScientificWidth) || sci[2] != '.' ||
        sci[Mark] != 'E')
        return FixedOutcome::Unusual;
    int e = 0;
    for (std::size_t i = Mark + 2; i < sci.size(); ++i)
        e = e * 10 + (sci[i] - '0');
    if (sci[Mark + 1] == '-')
        e = -e;
    if (e >= CalcTraits::FixedExponentBound || e <= -digits - 5)
        return FixedOutcome::Scientific;
    std::array<char, 96>
        buffer; // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    auto at = [&buffer](int i) -> char& { return buffer[static_cast<std::size_t>(i)]; };
    auto put = [&buffer](int& to, const char* from, int count) {
        std::copy_n(from, count, buffer.data() + to);
        to += count;
    };
    auto zeros = [&buffer](int& to, int count) {
        std::fill_n(buffer.data() + to, count, '0');
        to += count;
    };
    const char* following = sci.data() + 3; // the digits after the first
    int start = 8;
    int end = start;
    if (e >= 0) {
        at(end++) = sci[1];
        const int moved = std::min(e, Significant - 1);
        put(end, following, moved);
        zeros(end, e - moved);
    } else {
        at(end++) = '0';
    }
    const int point = end;
    at(end++) = '.';
    if (e < 0) {
        zeros(end, -e - 1);
        at(end++) = sci[1];
        put(end, following, Significant - 1);
    } else if (e < Significant - 1) {
        put(end, following + e, Significant - 1 - e);
    }
    bool has_point = end > point + 1;
    if (!has_point)
        end = point;
    auto round = [&](int places) {
        if (!has_point || places < 0 || places >= end - point - 1)
            return;
        const char decider = at(point + 1 + places);
        end = point + 1 + places;
        if (decider > '4') {
            int i = end - 1;
            for (; i >= start; --i) {
                char& ch = at(i);
                if (ch == '.')
                    continue;
                if (ch != '9') {
                    ++ch;
                    break;
                }
                ch = '0';
            }
            if (i < start)
                at(--start) = '1';
        }
        if (end - 1 == point) {
            end = point;
            has_point = false;
        }
    };
    auto whole_digits = [&] { return (has_point ? point : end) - start; };
    round(digits);
    bool shown_zero = true;
    for (int i = start; i < end && shown_zero; ++i)
        shown_zero = at(i) < '1' || at(i) > '9';
    bool value_zero = shown_zero && sci[1] == '0';
    for (int i = 0; i < Significant - 1 && value_zero; ++i)
        value_zero = following[i] == '0';
    if (shown_zero && !value_zero) // too small to show at these places
        return FixedOutcome::Scientific;
    round(Limit - whole_digits());
    const int whole = whole_digits();
    if (whole > Limit)
        return FixedOutcome::Scientific;
    char* to = out.chars.data() + 1;
    *to++ = sci[0] == '-' ? '-' : ' ';
    for (int i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0)
            *to++ = ',';
        *to++ = at(start + i);
    }
    to = std::copy(buffer.data() + start + whole, buffer.data() + end, to);
    out.length = static_cast<std::uint8_t>(to - (out.chars.data() + 1));
    return FixedOutcome::Shown;
}

// FormatNumber; `Direct` lets the fixed form come from DirectFixedText,
// otherwise it takes FixedText's general steps.
template <bool Direct> ShortText Format(CalcNumber value)
{
    NumberFormat format = DisplayFormat <= LastFormat ? DisplayFormat : DefaultFormat;
    int digits = DisplayDigits <= MaxDigits ? DisplayDigits : DefaultDigits;
    // One text for the scientific form and the result, so that it is built
    // in place and never copied: DirectFixedText writes over what it has read.
    ShortText text = numeric::ScientificText(value);
    FixedOutcome quick = FixedOutcome::Unusual;
    if (Direct && format == NumberFormat::Fix) {
        quick = DirectFixedText(text.View(), digits, text);
        if (quick == FixedOutcome::Shown)
            return text;
    }
    SplitText split = SplitNumberText(text);
    int e = ExponentValue(split.exponent);
    WorkText work;
    if (format == NumberFormat::Fix && quick == FixedOutcome::Unusual &&
        e < CalcTraits::FixedExponentBound && e > -digits - 5 &&
        FixedText(split, e, digits, work)) {
        text.Assign(work.View());
        return text;
    }
    text.Assign(ScientificDisplay(split, format, digits).View());
    return text;
}

} // namespace

ShortText FormatNumber(CalcNumber value)
{
    return Format<true>(value);
}

ShortText GeneralFormatNumber(CalcNumber value)
{
    return Format<false>(value);
}

} // namespace numora::engine
