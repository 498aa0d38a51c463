// Elementary functions: angle units, exact trigonometric points, the atn2
// quadrants, power and modulo, and the faults that differ between builds.
#include "library_support.h"

#include <functional>

namespace numora::numeric::test {
namespace {

using Unary = CalcNumber (*)(CalcNumber);

// A result without fault, exactly the expected image or agreeing with it.
void ExpectValue(const Outcome& outcome, const char* expected, bool exact)
{
    // A fatal assertion leaves only this helper, so the calling loop goes on with its next case.
    // After a fault there is no result worth comparing.
    ASSERT_EQ(outcome.code, 0);
    if (exact) {
        EXPECT_TRUE(Same(outcome.value, Num(expected)));
    } else {
        // Used where the result is rounded on the way and its last bits may differ between
        // routings.
        EXPECT_TRUE(Agrees(outcome.value, expected));
    }
}

// Every test runs once for each entry of Routings. TrigMode is a global that the tests change, so
// a test that depends on the angle unit sets it first.
class Elementary : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Elementary, ::testing::ValuesIn(Routings()), RoutingName);

constexpr AngleUnit Degree = AngleUnit::Degree;
constexpr AngleUnit Radian = AngleUnit::Radian;
constexpr AngleUnit Grad = AngleUnit::Grad;

// One call under one angle unit. The routine is a plain function pointer, so only functions of one
// argument fit in this table.
struct AngleCase {
    AngleUnit mode;
    const char* name;
    Unary routine;
    const char* argument;
    const char* expected;
    // True where the result must match the parsed text bit for bit, as with asin 1 = 90 degrees.
    // The radian results are multiples of pi, have no exact image and are compared by digits.
    bool exact;
};

TEST_P(Elementary, TrigonometryInEachAngleUnit)
{
    // A right angle is 90 in degrees, pi/2 in radians and 100 in grads, hence sin 100 = 1 and acos
    // -1 = 200 in grads. The last two rows use mode values outside the three units and expect the
    // degree results.
    const AngleCase cases[] = {
        {Degree, "sin", FnSin, "30", "0.5", false},
        {Degree, "cos", FnCos, "60", "0.5", false},
        {Degree, "tan", FnTan, "45", "1", false},
        {Degree, "sin", FnSin, "-90", "-1", false},
        {Degree, "asin", FnAsin, "1", "90", true},
        {Degree, "asin", FnAsin, "-1", "-90", true},
        {Degree, "acos", FnAcos, "-1", "180", true},
        {Degree, "acos", FnAcos, "1", "0", true},
        {Degree, "acos", FnAcos, "0.5", "60", false},
        {Degree, "atan", FnAtan, "1", "45", false},
        {Radian, "sin", FnSin, "0.5235987755982988731", "0.5", false},
        {Radian, "asin", FnAsin, "1", "1.5707963267948966192", false},
        {Radian, "acos", FnAcos, "-1", "3.1415926535897932385", false},
        {Radian, "atan", FnAtan, "1", "0.78539816339744830962", false},
        {Grad, "sin", FnSin, "100", "1", false},
        {Grad, "cos", FnCos, "50", "0.70710678118654752440", false},
        {Grad, "atan", FnAtan, "1", "50", false},
        {Grad, "asin", FnAsin, "1", "100", true},
        {Grad, "acos", FnAcos, "-1", "200", true},
        // A damaged mode byte is read as degree.
        {static_cast<AngleUnit>(7), "sin", FnSin, "30", "0.5", false},
        {static_cast<AngleUnit>(255), "asin", FnAsin, "1", "90", true},
    };
    for (const AngleCase& c : cases) {
        // The mode is printed as a number because the values 7 and 255 have no name.
        SCOPED_TRACE(::testing::Message()
                     << "mode " << static_cast<int>(c.mode) << " " << c.name << " " << c.argument);
        // Must precede the call, as the routine gets its unit from this global and not from an
        // argument.
        TrigMode = c.mode;
        ExpectValue(Attempt([&] { return c.routine(Num(c.argument)); }), c.expected, c.exact);
    }
}

TEST_P(Elementary, Atn2QuadrantsInDegrees)
{
    // x comes first here, the reverse of atan2(y, x) in the C library; swapping the two would turn
    // 135 into -45 for (-1, 1).
    struct Case {
        const char* x;
        const char* y;
        const char* expected;
        std::uint8_t code;
    };
    // Just above the negative x axis the angle stays positive: (-3, 0.0001) gives 180 - 0.00191 =
    // 179.99809. On the axis itself it jumps to -180.
    const Case cases[] = {
        {"1", "1", "45", 0},
        {"-1", "1", "135", 0},
        {"-1", "-1", "-135", 0},
        {"1", "-1", "-45", 0},
        {"-1", "0", "-180", 0},
        {"0", "-5", "-90", 0},
        {"0", "5", "90", 0},
        {"2", "0", "0", 0},
        {"0", "0", nullptr, InvalidOperation},
        {"-3", "0.0001", "179.998090140683604611", 0},
    };
    TrigMode = Degree;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "atn2(" << c.x << ", " << c.y << ")");
        // Attempt turns a fault into a code, so (0, 0) can stand in the same table as the ordinary
        // points.
        const Outcome outcome = Attempt([&] { return FnAtn2(Num(c.x), Num(c.y)); });
        ASSERT_EQ(outcome.code, c.code);
        // The fault row has no expected text, and a null pointer must not reach Agrees.
        if (c.expected != nullptr) {
            EXPECT_TRUE(Agrees(outcome.value, c.expected));
        }
    }
    // The negative x axis is -180, not +180; the y axes are exact.
    EXPECT_TRUE(Same(FnAtn2(Num("-1"), Num("0")), Num("-180")));
    // The table above compares by digits only; this asks for the exact image.
    EXPECT_TRUE(Same(FnAtn2(Num("0"), Num("-5")), Num("-90")));
}

// Holds a whole call in a std::function, since the cases mix one and two arguments. The texts are
// also parsed inside it, hence within Attempt.
struct FaultCase {
    const char* text;
    std::function<CalcNumber()> routine;
    // One expected code per kind of build, 0 for no fault; ExpectedCode picks the one that
    // applies.
    Codes codes;
};

TEST_P(Elementary, FaultsPerBuild)
{
    // A result too small for the format counts as an overflow, not as 0: exp -100 is about 3.7E-44
    // and fails under the third code. tanh 100 fails there too, although its value is almost 1,
    // because e^100 is too large. atanh 1 divides by zero, while atanh -1 leads to the logarithm
    // of zero and so has the codes of "ln 0".
    const FaultCase cases[] = {
        {"tan 90 (degree)", [] { return FnTan(Num("90")); }, All(DivisionByZero)},
        {"asin 2", [] { return FnAsin(Num("2")); }, All(InvalidOperation)},
        {"acos -1.5", [] { return FnAcos(Num("-1.5")); }, All(InvalidOperation)},
        {"sqr -1", [] { return FnSqr(Num("-1")); }, All(InvalidOperation)},
        {"ln 0",
         [] { return FnLn(Num("0")); },
         {InvalidOperation, DivisionByZero, InvalidOperation}},
        {"ln -1", [] { return FnLn(Num("-1")); }, All(InvalidOperation)},
        {"log 0",
         [] { return FnLog(Num("0")); },
         {InvalidOperation, DivisionByZero, InvalidOperation}},
        {"lg -4", [] { return FnLg(Num("-4")); }, All(InvalidOperation)},
        {"acosh 0.5", [] { return FnAcosh(Num("0.5")); }, All(InvalidOperation)},
        {"acosh -2", [] { return FnAcosh(Num("-2")); }, All(InvalidOperation)},
        {"atanh 1", [] { return FnAtanh(Num("1")); }, All(DivisionByZero)},
        {"atanh -1",
         [] { return FnAtanh(Num("-1")); },
         {InvalidOperation, DivisionByZero, InvalidOperation}},
        {"atanh 2", [] { return FnAtanh(Num("2")); }, All(InvalidOperation)},
        // The root cancels x only in the written formula: a value, no fault.
        {"asinh -1E10", [] { return FnAsinh(Num("-1E10")); }, Ok},
        {"tanh 100", [] { return FnTanh(Num("100")); }, {0, 0, FloatOverflow}},
        {"sinh 90", [] { return FnSinh(Num("90")); }, {0, 0, FloatOverflow}},
        {"cosh 12000", [] { return FnCosh(Num("12000")); }, All(FloatOverflow)},
        {"exp -100", [] { return FnExp(Num("-100")); }, {0, 0, FloatOverflow}},
        {"exp 3000", [] { return FnExp(Num("3000")); }, {0, FloatOverflow, FloatOverflow}},
        {"exp 11357", [] { return FnExp(Num("11357")); }, All(FloatOverflow)},
        {"exp -11357", [] { return FnExp(Num("-11357")); }, All(FloatOverflow)},
        {"exp -50000",
         [] { return FnExp(Num("-50000")); },
         {InvalidOperation, FloatOverflow, Skip}},
        {"0 ^ 0", [] { return Power(Num("0"), Num("0")); }, All(InvalidOperation)},
        {"0 ^ -1", [] { return Power(Num("0"), Num("-1")); }, All(InvalidOperation)},
        {"-8 ^ (1/3)", [] { return Power(Num("-8"), Num("1") / Num("3")); }, All(InvalidOperation)},
        {"-8 ^ 2.0000001", [] { return Power(Num("-8"), Num("2.0000001")); },
         All(InvalidOperation)},
        {"10 ^ -39", [] { return Power(Num("10"), Num("-39")); }, {0, 0, FloatOverflow}},
        {"5 % 0", [] { return Modulo(Num("5"), Num("0")); }, All(DivisionByZero)},
        {"0 % 0",
         [] { return Modulo(Num("0"), Num("0")); },
         {InvalidOperation, InvalidOperation, DivisionByZero}},
    };
    // Without degrees, tan 90 would be an ordinary value and its case would fail.
    TrigMode = Degree;
    for (const FaultCase& c : cases) {
        const std::uint8_t expected = ExpectedCode(c.codes);
        // Tested before the call, so a case marked Skip is not even run in that build.
        if (expected == Skip)
            continue;
        // A non-fatal check, so one run lists every case whose code is wrong.
        EXPECT_EQ(Attempt(c.routine).code, expected) << c.text;
    }
}

TEST_P(Elementary, PowerSignsAndShortcuts)
{
    struct Case {
        const char* x;
        const char* y;
        const char* expected;
        bool exact;
    };
    // A negative base is accepted with a whole exponent, whose parity gives the sign: (-2)^3 = -8
    // but (-2)^2 = 4. Only 0 ^ 2 and the zero exponents must be exact; the rest may carry
    // rounding, even 2 ^ 10.
    const Case cases[] = {
        {"-2", "3", "-8", false}, {"-2", "-3", "-0.125", false}, {"-2", "2", "4", false},
        {"-3", "1", "-3", false}, {"0", "2", "0", true},         {"5", "0", "1", true},
        {"-5", "0", "1", true},   {"2", "10", "1024", false},    {"9", "0.5", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " ^ " << c.y);
        ExpectValue(Attempt([&] { return Power(Num(c.x), Num(c.y)); }), c.expected, c.exact);
    }
}

TEST_P(Elementary, ModuloHasTheSignOfTheDividend)
{
    struct Case {
        const char* x;
        const char* y;
        const char* expected;
    };
    // The quotient is cut towards zero: 7 / -3 gives -2 and leaves 7 - 6 = 1, and -7.5 / -2 gives
    // 3 and leaves -7.5 + 6 = -1.5. The sign of the divisor has no effect.
    const Case cases[] = {
        {"7", "-3", "1"},       {"-7", "3", "-1"}, {"7", "3", "1"},
        {"-7.5", "-2", "-1.5"}, {"2", "5", "2"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Agrees(Modulo(Num(c.x), Num(c.y)), c.expected)) << c.x << " % " << c.y;
}

TEST_P(Elementary, LogarithmsAndUnitFreeConversions)
{
    // log is to base 10, lg to base 2 and ln to base e.
    EXPECT_TRUE(Agrees(FnLog(Num("1000")), "3"));
    EXPECT_TRUE(Agrees(FnLg(Num("1024")), "10"));
    EXPECT_TRUE(Agrees(FnLn(Num("1")), "0"));
    // deg and rad ignore TrigMode.
    for (const AngleUnit mode : {Degree, Radian, Grad}) {
        // Repeats both conversions under each unit, so one that wrongly looked at the mode would
        // fail in at least one pass.
        TrigMode = mode;
        const int unit = static_cast<int>(mode);
        // The build's own Pi has to convert to exactly 180, whereas the opposite direction is
        // compared by digits because pi/2 is rounded.
        EXPECT_TRUE(Same(FnDeg(CalcTraits::Pi), Num("180"))) << "mode " << unit;
        EXPECT_TRUE(Agrees(FnRad(Num("90")), "1.5707963267948966192")) << "mode " << unit;
    }
}

} // namespace
} // namespace numora::numeric::test
