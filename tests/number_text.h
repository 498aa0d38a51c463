// Test helper: the number a constant's text stands for, in either number type.
#pragma once

#include "calc/numeric/calc_number.h"

#include <gtest/gtest.h>

#include <string_view>

namespace numora::test_numbers {

// The number written in `text`, which must be a whole valid constant.
template <typename N = numeric::CalcNumber> N Num(std::string_view text)
{
    N value{};
    EXPECT_EQ(numeric::ConvertNumber(text, value), 0U) << "not a number: " << text;
    return value;
}

} // namespace numora::test_numbers
