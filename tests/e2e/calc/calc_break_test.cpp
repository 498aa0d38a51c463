// Break key and termination signals in a real calculator process: SIGINT
// stops a running gcd and never ends the program; SIGTERM, SIGHUP and the
// other signals that end a process end it through the exit path, which saves
// the state; so does an output whose reader has gone.
#include "process.h"

#include <gtest/gtest.h>

#include <memory>

namespace numora::testing {
namespace {

using namespace std::chrono_literals;

// About two thousand million subtraction steps: far longer than the delays.
constexpr std::string_view LongGcd = "gcd(1,2147483647)\r";

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

TEST(CalcBreak, SigintDuringGcdGivesBreakAndTheCalculatorGoesOn)
{
    DriveFolder drive;
    Process process("numora", drive);
    process.Type(LongGcd);
    std::this_thread::sleep_for(StartUpWait());
    process.Signal(SIGINT);
    std::this_thread::sleep_for(100ms);
    process.Type("k\x1b"
                 "2+3\rEXIT\r"); // a key, Escape clears the offered line
    process.CloseInput();
    EXPECT_EQ(process.Wait(), 0);
    std::vector<std::string> rows = Rows(process.Output());
    ASSERT_GE(rows.size(), 10u);
    std::vector<std::string> tail(rows.begin() + 5, rows.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"gcd(1,2147483647)", "** break **", "", "2+3",
                                              "R0 =  5.0000", "", "EXIT"}))
        << process.Output();
}

TEST(CalcBreak, SigintAtThePromptIsForgottenByTheNextGcd)
{
    DriveFolder drive;
    Process process("numora48", drive);
    std::this_thread::sleep_for(StartUpWait());
    process.Signal(SIGINT);
    std::this_thread::sleep_for(100ms);
    process.Type("gcd(12,18)\rEXIT\r");
    process.CloseInput();
    EXPECT_EQ(process.Wait(), 0);
    std::string output = process.Output();
    EXPECT_FALSE(Contains(output, "break")) << output;
    EXPECT_TRUE(Contains(output, "\ngcd(12,18)\nR0 =  6.0000\n\nEXIT\n")) << output;
}

// Every function that can run for long stops at a Ctrl-C with its longest
// arguments, in every build and routing; unbroken, each runs for seconds to
// minutes (binomial's and nCr's first 2^31 steps make one term).
TEST(CalcBreak, SigintStopsEachLongFunctionInEveryBuild)
{
    struct Routing {
        const char* program;
        std::vector<std::string> environment;
    };
    const Routing routings[] = {
        {"numora", {}}, {"numora", {"87=N"}}, {"numora87", {}}, {"numora48", {}}};
    const char* const lines[] = {"gcd(1,2147483647)", "lcm(2147483647,2147483646)",
                                 "nCr(2147483647,0)", "poisson(1,2147483647)",
                                 "binomial(0.5,2147483647,1000)"};
    for (const Routing& routing : routings) {
        if (!StartsOnThisHost(routing.program))
            continue;
        DriveFolder drive;
        std::vector<std::unique_ptr<Process>> processes;
        for (const char* line : lines) {
            RunOptions options;
            options.arguments = {"-n", "-e", line};
            options.environment = routing.environment;
            processes.push_back(std::make_unique<Process>(routing.program, drive, options));
        }
        std::this_thread::sleep_for(StartUpWait() + 300ms);
        for (auto& process : processes)
            process->Signal(SIGINT);
        for (std::size_t i = 0; i < processes.size(); ++i) {
            SCOPED_TRACE(std::string(routing.program) +
                         (routing.environment.empty() ? " " : " 87=N ") + lines[i]);
            EXPECT_EQ(processes[i]->Wait(10s), 130);
            EXPECT_TRUE(Contains(processes[i]->Errors(), ": ** break **\n"))
                << processes[i]->Errors();
            EXPECT_EQ(processes[i]->Output(), "");
        }
    }
}

TEST(CalcBreak, SigintStopsTheLongestBinomialInASession)
{
    DriveFolder drive;
    Process process("numora48", drive);
    process.Type("binomial(0.5,2147483647,1000)\r");
    std::this_thread::sleep_for(StartUpWait());
    process.Signal(SIGINT);
    std::this_thread::sleep_for(100ms);
    process.Type("k\x1b"
                 "EXIT\r");
    process.CloseInput();
    EXPECT_EQ(process.Wait(10s), 0);
    std::vector<std::string> rows = Rows(process.Output());
    ASSERT_GE(rows.size(), 8u) << process.Output();
    EXPECT_EQ(
        std::vector<std::string>(rows.begin() + 5, rows.end()),
        (std::vector<std::string>{"binomial(0.5,2147483647,1000)", "** break **", "", "EXIT"}))
        << process.Output();
}

// R1 = 1 in the state file.
void ExpectR1IsOne(const DriveFolder& drive)
{
    Bytes saved = drive.Read("NUMORA.DAT");
    ASSERT_EQ(saved.size(), 113u);
    EXPECT_EQ(saved[17], 0x80);
    EXPECT_EQ(saved[18], 0xFF);
}

struct SignalCase {
    int sig;
    bool during_gcd;
};

// A calculator that stored R1 = 1 and, for `during_gcd`, is in a long gcd
// when `c.sig` arrives.
std::unique_ptr<Process> SignalledCalculator(const DriveFolder& drive, const SignalCase& c)
{
    auto process = std::make_unique<Process>("numora", drive);
    process->Type("R1=1\r");
    if (c.during_gcd)
        process->Type(LongGcd);
    std::this_thread::sleep_for(StartUpWait());
    process->Signal(c.sig);
    return process;
}

std::string CaseName(const SignalCase& c)
{
    return std::to_string(c.sig) + (c.during_gcd ? " during gcd" : " at the prompt");
}

TEST(CalcBreak, TerminationSignalsSaveTheState)
{
    const SignalCase cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGTERM, false}, {SIGHUP, false}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(CaseName(c));
        DriveFolder drive;
        std::unique_ptr<Process> process = SignalledCalculator(drive, c);
        auto start = std::chrono::steady_clock::now();
        int code = process->Wait(5s);
        EXPECT_NE(code, -1) << "did not end";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        std::string output = process->Output();
        EXPECT_EQ(Contains(output, "program termination in evaluate"), c.during_gcd) << output;
        ExpectR1IsOne(drive);
    }
}

TEST(CalcBreak, OtherEndingSignalsSaveTheState)
{
    const SignalCase cases[] = {{SIGUSR1, false}, {SIGUSR2, false},    {SIGALRM, false},
                                {SIGXCPU, true},  {SIGVTALRM, true},   {SIGPROF, false},
                                {SIGQUIT, false}, {SIGRTMIN + 2, true}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(CaseName(c));
        DriveFolder drive;
        EXPECT_EQ(SignalledCalculator(drive, c)->Wait(5s), 128 + c.sig);
        ExpectR1IsOne(drive);
    }
}

// A reader that goes away ends the output: the calculator ends as at the end
// of its input, saving what it has evaluated, whether it was writing at the
// time (a long transcript read 10 bytes far) or waiting for a key.
TEST(CalcBreak, AClosedOutputEndsTheProgramAsTheEndOfInputDoes)
{
    DriveFolder drive;
    RunOptions first_bytes;
    first_bytes.read_output_bytes = 10;
    std::string keys = "R1=1\r";
    for (int i = 0; i < 20000; ++i)
        keys += "2+2\r";
    RunResult run = RunProgram("numora", drive, keys + "R1=2\rEXIT\r", first_bytes);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output.size(), 10u);
    ExpectR1IsOne(drive);

    DriveFolder waiting_drive;
    Process process("numora", waiting_drive);
    process.Type("R1=1\r");
    std::this_thread::sleep_for(StartUpWait());
    process.CloseOutput(); // the input stays open
    EXPECT_EQ(process.Wait(5s), 0);
    ExpectR1IsOne(waiting_drive);
}

} // namespace
} // namespace numora::testing
