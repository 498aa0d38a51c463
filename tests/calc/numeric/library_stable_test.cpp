// The functions whose written formula cancels, loses digits or overflows
// (angles in degrees and grads, small probabilities, large asinh, the
// annuities of Float48). Against values computed once with arbitrary-
// precision arithmetic (data/stable_reference.txt, made by
// data/make_stable_reference.py), every digit the ALL display shows is the
// correctly rounded one across each stable regime and its bounds; outside
// the regimes every routine gives exactly its written formula's result.
#include "calc/numeric/stable_forms.h"

#include "library_support.h"

#include <algorithm>
#include <random>

namespace numora::numeric::test {
namespace {

class Stable : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Stable, ::testing::ValuesIn(Routings()), RoutingName);

constexpr int SignificandBits = CalcTraits::Is80 ? 64 : 40;

// The number whose exact value is v; v must have at most SignificandBits
// significant bits and lie in the normal range of the type.
template <typename N = CalcNumber> N Exactly(long double v)
{
    if (v == 0)
        return N{};
    int e = 0;
    const long double m = std::frexp(std::fabs(v), &e); // |v| = m 2^e, m in [0.5, 1)
    const auto sig = static_cast<std::uint64_t>(std::ldexp(m, SignificandBits));
    if constexpr (NumberTraits<N>::Is80) {
        const int word = (e + 16382) | (v < 0 ? 0x8000 : 0);
        return N::FromImage(sig, static_cast<std::uint16_t>(word));
    } else {
        const std::uint64_t fraction = sig - (std::uint64_t{1} << 39);
        std::array<std::uint8_t, 6> image{};
        image[0] = static_cast<std::uint8_t>(e + 128);
        for (int i = 1; i <= 5; ++i)
            image[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
        if (v < 0)
            image[5] |= 0x80;
        return N::FromImage(image);
    }
}

// A decimal significand with its power of ten: the digits of d.ddd...E+x.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool operator==(const DecimalDigits&) const = default;
};

std::string Text(const DecimalDigits& d)
{
    return (d.negative ? "-" : "") + d.digits.substr(0, 1) + "." + d.digits.substr(1) + "E" +
           std::to_string(d.exponent);
}

// The digits ALL shows: the scientific text without its point.
DecimalDigits Shown(CalcNumber value)
{
    const std::string text(ScientificText(value).View());
    const std::size_t e = text.find('E');
    DecimalDigits d;
    d.negative = text[0] == '-';
    d.digits = text.substr(1, 1) + text.substr(3, e - 3);
    d.exponent = std::stoi(text.substr(e + 1));
    return d;
}

// The reference d.ddd...e+x with all its digits.
DecimalDigits Parse(const std::string& reference)
{
    const std::size_t e = reference.find('e');
    DecimalDigits d;
    d.negative = reference[0] == '-';
    const std::size_t start = d.negative ? 1 : 0;
    d.digits = reference.substr(start, 1) + reference.substr(start + 2, e - start - 2);
    d.exponent = std::stoi(reference.substr(e + 1));
    return d;
}

// The first `count` digits, raised by one unit in the last when `up`.
DecimalDigits Leading(const DecimalDigits& d, std::size_t count, bool up)
{
    DecimalDigits out{d.negative, d.digits.substr(0, count), d.exponent};
    if (!up)
        return out;
    auto i = static_cast<int>(count) - 1;
    while (i >= 0 && out.digits[i] == '9')
        out.digits[i--] = '0';
    if (i >= 0) {
        ++out.digits[i];
    } else { // 9.99...9 carried into 10.00...0
        out.digits = "1" + out.digits.substr(0, count - 1);
        ++out.exponent;
    }
    return out;
}

// True when the shown digits are the reference rounded half away from zero,
// or its other neighbour while the reference lies within a hair of the tie:
// 2 units in the last place of the number type (the routines' own error), or
// a thousandth of the last shown digit (the 80-bit text rounds through 18
// digits), whichever is more.
::testing::AssertionResult CorrectlyRounded(CalcNumber got, const std::string& reference)
{
    const DecimalDigits exact = Parse(reference);
    const std::size_t count = CalcTraits::SignificantDigits;
    const long double tail = std::strtold(("0." + exact.digits.substr(count)).c_str(), nullptr);
    const DecimalDigits nearest = Leading(exact, count, tail >= 0.5L);
    const DecimalDigits other = Leading(exact, count, tail < 0.5L);
    const DecimalDigits shown = Shown(got);
    if (shown == nearest)
        return ::testing::AssertionSuccess();
    const long double magnitude = std::fabs(std::strtold(reference.c_str(), nullptr));
    const long double ulp =
        std::ldexp(1.0L, static_cast<int>(std::floor(std::log2(magnitude))) - SignificandBits + 1);
    const long double unit = std::pow(10.0L, exact.exponent - static_cast<int>(count) + 1);
    const long double hair = std::max(2 * ulp / unit, 0.001L);
    if (shown == other && std::fabs(tail - 0.5L) <= hair)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows " << Text(shown) << ", correctly rounded "
                                         << Text(nearest) << " (true " << reference << ")";
}

struct Row {
    std::string name;
    std::string unit;
    std::string build;
    std::vector<std::string> typed;
    std::vector<CalcNumber> arguments;
    std::string reference;
};

// The rows of this build.
std::vector<Row> ReadRows()
{
    const std::string build = CalcTraits::Is80 ? "80" : "48";
    std::vector<Row> rows;
    for (const std::vector<std::string>& fields : ReadTable("stable_reference.txt", 6)) {
        if (fields[0] == "bound" || (fields[2] != "both" && fields[2] != build))
            continue;
        Row row{fields[0], fields[1], fields[2], {}, {}, fields[5]};
        if (fields[3] != "-")
            row.typed = Split(fields[3], ',');
        for (const std::string& argument : Split(fields[4], ','))
            row.arguments.push_back(Exactly(std::strtold(argument.c_str(), nullptr)));
        rows.push_back(row);
    }
    return rows;
}

// The boundary rows were made for these bounds: a moved bound needs new rows.
TEST_P(Stable, TheTableSitsAtTheRegimeBounds)
{
    const StableRegimes& r = Regimes();
    const std::map<std::string, CalcNumber> bounds = {
        {"small_sinh", r.small_sinh},         {"small_asinh", r.small_asinh},
        {"negative_asinh", r.negative_asinh}, {"small_atanh", r.small_atanh},
        {"near_one_acosh", r.near_one_acosh}, {"near_one_asin", r.near_one_asin},
        {"near_one_acos", r.near_one_acos},   {"small_rate", r.small_rate},
        {"small_exponent", r.small_exponent}, {"small_probability", r.small_probability},
        {"large_exponent", r.large_exponent}, {"large_asinh", r.large_asinh},
        {"tiny_angle", r.tiny_angle},
    };
    const std::string build = CalcTraits::Is80 ? "80" : "48";
    std::size_t checked = 0;
    for (const std::vector<std::string>& fields : ReadTable("stable_reference.txt", 6)) {
        if (fields[0] != "bound" || fields[2] != build)
            continue;
        ASSERT_EQ(bounds.count(fields[1]), 1u) << fields[1];
        EXPECT_TRUE(Same(bounds.at(fields[1]), Exactly(std::strtold(fields[4].c_str(), nullptr))))
            << fields[1];
        ++checked;
    }
    EXPECT_EQ(checked, bounds.size());
}

TEST_P(Stable, AllShowsTheCorrectlyRoundedDigits)
{
    const std::vector<Row> rows = ReadRows();
    ASSERT_GT(rows.size(), 100u);
    for (const Row& row : rows) {
        std::string call = row.name + "(";
        for (const CalcNumber& argument : row.arguments)
            call += std::string(ScientificText(argument).View()) +
                    (&argument == &row.arguments.back() ? ")" : ",");
        SCOPED_TRACE(call + " " + row.unit);
        // A typed line converts to exactly the argument of its row.
        for (std::size_t i = 0; i < row.typed.size(); ++i) {
            EXPECT_TRUE(Same(Num(row.typed[i]), row.arguments[i])) << row.typed[i];
        }
        TrigMode = UnitMode(row.unit);
        const Outcome outcome = Attempt([&] { return Routines().at(row.name)(row.arguments); });
        ASSERT_EQ(outcome.code, 0);
        EXPECT_TRUE(CorrectlyRounded(outcome.value, row.reference));
    }
}

// Random numbers with full significands, log-uniform magnitudes.
class Sampler {
public:
    // |x| in [2^low, 2^high), a random sign when `both_signs`.
    CalcNumber Magnitude(int low, int high, bool both_signs)
    {
        const int e = std::uniform_int_distribution<int>(low, high - 1)(engine_);
        const std::uint64_t bits = engine_() >> (65 - SignificandBits);
        const long double fraction =
            std::ldexp(static_cast<long double>(bits | 1), 1 - SignificandBits);
        const long double m = std::ldexp(1.0L + fraction, e);
        const bool negative = both_signs && (engine_() & 1) != 0;
        return Exactly(negative ? -m : m);
    }
    // 1 - d or -(1 - d), d log-uniform in [2^low, 2^high).
    CalcNumber NearOne(int low, int high)
    {
        const CalcNumber x = CalcNumber::FromInt(1) - Magnitude(low, high, false);
        return (engine_() & 1) != 0 ? -x : x;
    }
    bool Coin() { return (engine_() & 1) != 0; }

private:
    std::mt19937_64 engine_{20261225};
};

// The routine and its written formula: the same image, or the same fault.
::testing::AssertionResult SameOutcome(const std::function<CalcNumber()>& routine,
                                       const std::function<CalcNumber()>& formula)
{
    const Outcome a = Attempt(routine);
    const Outcome b = Attempt(formula);
    if (a.code == b.code && (a.code != 0 || Same(a.value, b.value)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "routine " << int{a.code} << " " << std::string(ScientificText(a.value).View())
           << ", formula " << int{b.code} << " " << std::string(ScientificText(b.value).View());
}

struct UnaryProperty {
    const char* name;
    CalcNumber (*routine)(CalcNumber);
    CalcNumber (*formula)(CalcNumber);
    bool (*outside)(CalcNumber);
    bool near_one; // sample around +-1 as well as over the whole line
};

constexpr int Samples = 4000;

TEST_P(Stable, OutsideTheRegimesTheWrittenFormulaStands)
{
    const UnaryProperty properties[] = {
        {"sinh", FnSinh, SinhFormula, [](CalcNumber x) { return !Within(x, Regimes().small_sinh); },
         false},
        {"tanh", FnTanh, TanhFormula, [](CalcNumber x) { return !Within(x, Regimes().small_sinh); },
         false},
        {"asinh", FnAsinh, AsinhFormula,
         [](CalcNumber x) {
             return !Within(x, Regimes().small_asinh) && x >= Regimes().negative_asinh;
         },
         false},
        {"atanh", FnAtanh, AtanhFormula,
         [](CalcNumber x) { return !Within(x, Regimes().small_atanh); }, true},
        {"acosh", FnAcosh, AcoshFormula,
         [](CalcNumber x) {
             const CalcNumber above = x - CalcNumber::FromInt(1);
             return !(above > CalcNumber{} && above < Regimes().near_one_acosh);
         },
         true},
        {"asin", FnAsin, AsinFormula,
         [](CalcNumber x) {
             const CalcNumber distance = CalcNumber::FromInt(1) - Abs(x);
             return !(distance > CalcNumber{} && distance < Regimes().near_one_asin);
         },
         true},
        {"acos", FnAcos, AcosFormula,
         [](CalcNumber x) {
             const CalcNumber below = CalcNumber::FromInt(1) - x;
             const CalcNumber distance = CalcNumber::FromInt(1) - Abs(x);
             return !(below > CalcNumber{} && below < Regimes().near_one_acos) &&
                    !(distance > CalcNumber{} && distance < Regimes().near_one_asin);
         },
         true},
    };
    // Arguments just beyond each bound, where the switch happens.
    const StableRegimes& r = Regimes();
    const CalcNumber bounds[] = {r.small_sinh, r.small_asinh, r.negative_asinh, r.small_atanh};
    const CalcNumber distances[] = {r.near_one_acosh, r.near_one_asin, r.near_one_acos};
    const CalcNumber one = CalcNumber::FromInt(1);
    TrigMode = AngleUnit::Radian;
    Sampler sampler;
    for (const UnaryProperty& p : properties) {
        SCOPED_TRACE(p.name);
        int compared = 0;
        for (int i = 0; i < Samples; ++i) {
            CalcNumber x = sampler.Magnitude(-8, 14, true);
            const CalcNumber beyond = one + sampler.Magnitude(-40, 0, false);
            if (i % 4 == 1)
                x = bounds[i / 4 % std::size(bounds)] * beyond;
            if (p.near_one && i % 4 == 2)
                x = sampler.NearOne(-45, 0);
            if (p.near_one && i % 4 == 3) {
                const CalcNumber d = distances[i / 4 % std::size(distances)] * beyond;
                x = sampler.Coin() ? one + d : d - one;
            }
            if (!p.outside(x))
                continue;
            ++compared;
            ASSERT_TRUE(SameOutcome([&] { return p.routine(x); }, [&] { return p.formula(x); }))
                << std::string(ScientificText(x).View());
        }
        EXPECT_GT(compared, Samples / 5);
    }
}

TEST_P(Stable, OutsideTheRegimesTheAnnuitiesStand)
{
    using Annuity = CalcNumber (*)(CalcNumber, CalcNumber, CalcNumber);
    const std::tuple<const char*, Annuity, Annuity> annuities[] = {
        {"fv", FnFv, FvFormula}, {"pv", FnPv, PvFormula}, {"pmt", FnPmt, PmtFormula}};
    const StableRegimes& r = Regimes();
    Sampler sampler;
    for (const auto& [name, routine_binding, formula_binding] : annuities) {
        SCOPED_TRACE(name);
        // Named references: clang before 16 cannot capture structured bindings.
        const auto& routine = routine_binding;
        const auto& formula = formula_binding;
        int compared = 0;
        // Twice the samples: the large exponents of Float48 are left out too.
        for (int i = 0; i < 2 * Samples; ++i) {
            const CalcNumber amount = sampler.Magnitude(0, 20, false);
            const CalcNumber rate = sampler.Magnitude(-6, 3, true);
            const CalcNumber n =
                sampler.Coin() ? CalcNumber::FromInt(1 + i % 480) : sampler.Magnitude(-30, 9, true);
            // The exponent g n as the written formula forms it.
            const Outcome g = Attempt([&] { return Ln(rate + CalcNumber::FromInt(1)) * n; });
            if (Within(rate, r.small_rate) || (g.code == 0 && (Within(g.value, r.small_exponent) ||
                                                               Abs(g.value) >= r.large_exponent)))
                continue;
            ++compared;
            ASSERT_TRUE(SameOutcome([&] { return routine(amount, rate, n); },
                                    [&] { return formula(amount, rate, n); }))
                << std::string(ScientificText(rate).View()) << " "
                << std::string(ScientificText(n).View());
        }
        EXPECT_GT(compared, Samples / 5);
    }
}

// Low binades where x / pi would leave the normal range; the bottom of the
// normal range of each type.
constexpr int LowestBinade = CalcTraits::Is80 ? -16381 : -127;

TEST_P(Stable, OutsideTheRegimesTheAnglesStand)
{
    Sampler sampler;
    const CalcNumber one = CalcNumber::FromInt(1);
    for (const AngleUnit unit : {AngleUnit::Degree, AngleUnit::Grad}) {
        TrigMode = unit;
        const CalcNumber eighth = CalcNumber::FromInt(unit == AngleUnit::Degree ? 45 : 50);
        SCOPED_TRACE(unit == AngleUnit::Degree ? "degree" : "grad");
        for (int i = 0; i < Samples; ++i) {
            // Within half a quarter turn, its bound included: converted as written.
            CalcNumber x = eighth * (one - sampler.Magnitude(-40, 0, false));
            x = i % 3 == 0 ? sampler.Magnitude(-60, 5, true) : (sampler.Coin() ? x : -x);
            if (i % 97 == 0)
                x = sampler.Coin() ? eighth : -eighth;
            if (Abs(x) > eighth)
                continue;
            const std::string text(ScientificText(x).View());
            ASSERT_TRUE(SameOutcome([&] { return FnSin(x); }, [&] { return SinFormula(x); }))
                << "sin " << text;
            ASSERT_TRUE(SameOutcome([&] { return FnCos(x); }, [&] { return CosFormula(x); }))
                << "cos " << text;
            ASSERT_TRUE(SameOutcome([&] { return FnTan(x); }, [&] { return TanFormula(x); }))
                << "tan " << text;
            // Inverse functions whose angle stays clear of the bottom of the range.
            const CalcNumber y = sampler.Magnitude(LowestBinade, 0, true);
            if (Within(ArcTan(y), Regimes().tiny_angle))
                continue;
            const std::string y_text(ScientificText(y).View());
            ASSERT_TRUE(SameOutcome([&] { return FnAtan(y); }, [&] { return AtanFormula(y); }))
                << "atan " << y_text;
            ASSERT_TRUE(SameOutcome([&] { return FnAsin(y); }, [&] { return AsinFormula(y); }))
                << "asin " << y_text;
        }
    }
}

// A multiple of a quarter turn of any size gives exactly 0 or +-1, and tan
// its pole's division by zero.
TEST_P(Stable, QuarterTurnsAreExact)
{
    const CalcNumber zero{};
    const CalcNumber one = CalcNumber::FromInt(1);
    const int top = CalcTraits::Is80 ? 16350 : 100; // k quarter turns 2^top in range
    for (const AngleUnit unit : {AngleUnit::Degree, AngleUnit::Grad}) {
        TrigMode = unit;
        const CalcNumber quarter = CalcNumber::FromInt(unit == AngleUnit::Degree ? 90 : 100);
        for (const int k : {1, 2, 3, 4, 5, 6, 7, -1, -2, -3, 11, 1001, -2005}) {
            for (const int scale : {0, 1, 7, 40, top}) {
                // k 2^scale quarter turns: the quadrant of |x| is |k| 2^scale mod 4.
                const CalcNumber x =
                    quarter * CalcNumber::FromInt(k) * Exactly(std::ldexp(1.0L, scale));
                const int quadrant = (std::abs(k) << std::min(scale, 2)) % 4;
                const CalcNumber sines[] = {zero, one, zero, -one};
                const CalcNumber cosines[] = {one, zero, -one, zero};
                SCOPED_TRACE(std::string(ScientificText(x).View()));
                EXPECT_TRUE(Same(FnSin(x), k < 0 ? -sines[quadrant] : sines[quadrant]));
                EXPECT_TRUE(Same(FnCos(x), cosines[quadrant]));
                const Outcome tan = Attempt([&] { return FnTan(x); });
                if (quadrant % 2 == 1) {
                    EXPECT_EQ(tan.code, DivisionByZero);
                } else {
                    EXPECT_EQ(tan.code, 0);
                    EXPECT_TRUE(IsZero(tan.value));
                }
            }
        }
    }
}

TEST_P(Stable, OutsideTheRegimesTheLargeInversesStand)
{
    Sampler sampler;
    const CalcNumber one = CalcNumber::FromInt(1);
    for (int i = 0; i < Samples; ++i) {
        // Just below the bound, and anywhere from 1 up to it.
        const CalcNumber below = Regimes().large_asinh * (one - sampler.Magnitude(-40, -1, false));
        const CalcNumber x =
            i % 2 == 0 ? below : sampler.Magnitude(1, CalcTraits::Is80 ? 8190 : 62, false);
        ASSERT_TRUE(SameOutcome([&] { return FnAsinh(x); }, [&] { return AsinhFormula(x); }));
        ASSERT_TRUE(SameOutcome([&] { return FnAcosh(x); }, [&] { return AcoshFormula(x); }));
    }
}

TEST_P(Stable, OutsideTheRegimesTheCountsStand)
{
    std::mt19937_64 engine(20270101);
    Sampler sampler;
    for (int i = 0; i < Samples / 4; ++i) {
        const auto n = static_cast<std::int32_t>(engine() % 160);
        const auto r = static_cast<std::int32_t>(engine() % (n + 1));
        const CalcNumber big = CalcNumber::FromInt(n);
        const CalcNumber small = CalcNumber::FromInt(r);
        // Where the written steps stay in range, nCr is theirs bit for bit.
        const Outcome formula = Attempt([&] { return NcrFormula(big, small); });
        if (formula.code == 0) {
            ASSERT_TRUE(Same(FnNcr(big, small), formula.value)) << n << " " << r;
        }
        // binomial from the bound of the small probabilities up, few trials
        // (the sum at most 1).
        const auto trials = static_cast<std::int32_t>(engine() % 40);
        const auto last = static_cast<std::int32_t>(engine() % (trials + 1));
        CalcNumber p = CalcNumber::FromInt(1) - sampler.Magnitude(-30, 0, false);
        if (i % 2 == 0)
            p = Regimes().small_probability *
                (CalcNumber::FromInt(1) + sampler.Magnitude(-40, 0, false));
        if (!(p < CalcNumber::FromInt(1)) || p < Regimes().small_probability)
            continue;
        const CalcNumber t = CalcNumber::FromInt(trials);
        const CalcNumber y = CalcNumber::FromInt(last);
        const Outcome written = Attempt([&] { return BinomialFormula(p, t, y); });
        if (written.code == 0 && written.value > CalcNumber::FromInt(1))
            continue;
        ASSERT_TRUE(SameOutcome([&] { return FnBinomial(p, t, y); },
                                [&] { return BinomialFormula(p, t, y); }))
            << std::string(ScientificText(p).View()) << " " << trials << " " << last;
    }
}

TEST_P(Stable, OutsideTheCarriesHmsStands)
{
    Sampler sampler;
    for (int i = 0; i < Samples; ++i) {
        // Anywhere, and a thousandth of a second or more off a whole minute.
        CalcNumber x = sampler.Magnitude(-10, 20, true);
        if (i % 2 == 0) {
            const CalcNumber minutes = CalcNumber::FromInt(static_cast<std::int32_t>(i % 1500));
            const CalcNumber offset = sampler.Magnitude(-22, -12, true); // hours
            x = minutes / CalcNumber::FromInt(60) + offset;
        }
        ASSERT_TRUE(SameOutcome([&] { return FnHms(x); }, [&] { return HmsFormula(x); }))
            << std::string(ScientificText(x).View());
    }
}

// Products of ratios whose written step overflows Float48 although every
// value in them is in range; the 80-bit builds keep the written steps.
TEST_P(Stable, RatioStepsStayInRange)
{
    struct Count {
        const char* n;
        const char* r;
        const char* exact;
    };
    const Count counts[] = {
        {"125", "62", "3.01746721788070335321e36"},
        {"130", "65", "9.50676258279606981456e37"},
        {"128", "60", "1.86864730656091376673e37"},
        {"131", "66", "1.88694833082770476622e38"}, // beyond Float48: a fault
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(std::string("nCr ") + c.n + " " + c.r);
        const Outcome routine = Attempt([&] { return FnNcr(Num(c.n), Num(c.r)); });
        const Outcome formula = Attempt([&] { return NcrFormula(Num(c.n), Num(c.r)); });
        if (CalcTraits::Is80) {
            ASSERT_EQ(routine.code, 0);
            EXPECT_TRUE(Same(routine.value, formula.value));
        } else if (std::string(c.n) == "131") {
            EXPECT_EQ(routine.code, FloatOverflow);
        } else {
            EXPECT_EQ(formula.code, FloatOverflow);
            ASSERT_EQ(routine.code, 0);
            // The written steps' own rounding: about a unit per step.
            EXPECT_TRUE(Agrees(routine.value, c.exact, 9));
        }
    }
    // binomial(0.48, 125, 60): the coefficient's steps overflow Float48,
    // the terms do not.
    const Outcome b = Attempt([] { return FnBinomial(Num("0.48"), Num("125"), Num("60")); });
    ASSERT_EQ(b.code, 0);
    EXPECT_TRUE(Agrees(b.value, "0.536111715971012056528", CalcTraits::Is80 ? 12 : 7));
}

} // namespace
} // namespace numora::numeric::test
