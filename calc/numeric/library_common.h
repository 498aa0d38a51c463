// Small helpers shared by the numeric library's routines: exact small
// constants and the break poll.
#pragma once

#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"

#include <atomic>
#include <cstdint>

namespace numora::numeric {

// The exact value of a 32-bit integer.
inline CalcNumber Whole(std::int32_t value)
{
    return CalcNumber::FromInt(value);
}

// 0.5, exact in both number types.
inline CalcNumber Half()
{
    return Whole(1) / Whole(2);
}

// One poll of the break flag: a fresh load on every call, since the break
// handler stores it at any moment.
inline void PollBreak()
{
    if (HostPoll != nullptr && --HostPollCountdown <= 0) [[unlikely]] {
        HostPollCountdown = HostPollEvery; // a poll costs a countdown, not a call
        HostPoll();
    }
    if (BreakFlag.load(std::memory_order_relaxed) != 0)
        RaiseFault(BreakFault);
}

// Forgets a break pressed before a polling routine starts.
inline void ClearBreak()
{
    BreakFlag.store(0, std::memory_order_relaxed);
}

} // namespace numora::numeric
