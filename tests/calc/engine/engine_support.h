// Test support for the engine: a fixture that starts the scripted machine and
// every module the engine touches, run once per 80-bit routing, and one-line
// helpers for numbers and outcomes.
#pragma once

#include "calc/engine/engine.h"
#include "calc/engine/token_list.h"
#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"
#include "dosio/scripted.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace numora::engine::testing_support {

using test_numbers::Num;

// True when `actual` is within a relative 1E-9 of the number in `expected`.
inline bool Near(CalcNumber actual, std::string_view expected)
{
    CalcNumber want = Num(expected);
    CalcNumber scale = Abs(want) > CalcNumber::FromInt(1) ? Abs(want) : CalcNumber::FromInt(1);
    CalcNumber diff = Abs(actual - want);
    return diff <= scale * Num("1E-9");
}

// The routings each calc test runs under: hardware and software in the
// 80-bit build, the one software type in Float48.
inline std::vector<bool> Routings()
{
    if constexpr (CalcTraits::Is80)
        return {false, true};
    return {false};
}

class EngineTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        dosio::scripted::Start();
        if constexpr (CalcTraits::Is80)
            numeric::UseSoftware80 = GetParam();
        numeric::InitNumeric();
        InitEngine();
        StatMode = 0;
        DisplayFormat = NumberFormat::Fix;
        DisplayDigits = 4;
    }
    void TearDown() override
    {
        if constexpr (CalcTraits::Is80)
            numeric::UseSoftware80 = false;
    }
};

inline std::string RoutingName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Software" : "Native";
}

// "<code>@<position> <reformatted line>", the failure in one line.
inline std::string Failure(const Evaluation& outcome)
{
    return std::to_string(outcome.error_code) + "@" + std::to_string(ErrorPosition) + " " +
           std::string(ReformattedLine.View());
}

} // namespace numora::engine::testing_support
