// Fuzz target: any bytes, cut to one 255-character line, offered to
// RunCommand and then EvaluateLine. Aborts when an outcome breaks the
// engine's guarantees; an alarm presses Ctrl-Break on long computations.
#include "calc/engine/engine.h"
#include "calc/engine/preprocessor.h"
#include "calc/engine/token_list.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"
#include "dosio/scripted.h"

#include <sys/time.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace numora;

void PressBreak(int)
{
    numeric::BreakFlag = 1;
}

void ArmAlarm(long microseconds)
{
    itimerval timer{};
    timer.it_value.tv_usec = microseconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

bool Start()
{
    dosio::scripted::Start();
    std::signal(SIGALRM, PressBreak);
    return true;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsNamedCode(std::uint8_t code)
{
    return !engine::ErrorMessage(code).View().starts_with("evaluate runtime error");
}

// EXIT ends the program; every other command and blank line is taken by
// RunCommand and never reaches EvaluateLine.
bool Skipped(const ShortText& line)
{
    ShortText s = line;
    engine::UpperCaseText(s);
    engine::StripSpaces(s);
    return s.View() == "EXIT";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool started = Start();
    (void)started;
    if constexpr (CalcTraits::Is80)
        numeric::UseSoftware80 = size % 5 == 0;
    numeric::InitNumeric();
    engine::InitEngine();
    engine::StatMode = static_cast<std::uint8_t>(size % 3 == 0);
    engine::PointWeight weight =
        size % 2 == 0 ? engine::PointWeight::Add : engine::PointWeight::Delete;

    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ShortText line(bytes.substr(0, ShortText::Capacity));
    if (Skipped(line) || engine::RunCommand(line).carried_out)
        return 0;

    auto registers = numeric::RegisterBank;
    std::size_t mark = engine::NodePoolMark();
    ArmAlarm(200000);
    engine::Evaluation outcome = engine::EvaluateLine(line, weight);
    ArmAlarm(0);
    numeric::BreakFlag = 0;

    Check(engine::NodePoolMark() == mark);
    Check(!numeric::TrapArmed);
    Check(engine::ErrorPosition <= engine::ReformattedLine.length);
    if (outcome.error_code == 0) {
        Check(outcome.register_index <= 9);
        return 0;
    }
    Check(IsNamedCode(outcome.error_code));
    Check(IsZero(outcome.result));
    // A failed line writes no register; only add and del reach R4..R9.
    for (std::size_t r = 0; r < 4; ++r)
        Check(numeric::RegisterBank[r] == registers[r]);
    return 0;
}
