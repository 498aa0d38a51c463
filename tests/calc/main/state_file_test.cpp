// State file, exit hook and break handler on the scripted machine: the path
// rule, the exact record size, damaged settings, the save that never destroys
// the previous record, and the vectors restored on the way out.
#include "calc/engine/format.h"
#include "calc/main/main.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"
#include "dosio/scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace numora::main {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t RecordSize = CalcTraits::StateRecordSize;
constexpr std::size_t NumberSize = sizeof(CalcNumber{}.bytes);
constexpr std::size_t SettingsOffset = RecordSize - 3;

// The image of 1 in this build's number format.
Bytes ImageOfOne()
{
    if constexpr (CalcTraits::Is80)
        return {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    else
        return {0x81, 0, 0, 0, 0, 0};
}

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override { Start(false); }

    void Start(bool portfolio)
    {
        dosio::scripted::Setup setup;
        setup.name = "numora";
        setup.portfolio = portfolio;
        dosio::scripted::Start(setup);
        numeric::InitNumeric();
        engine::DisplayFormat = engine::NumberFormat::Fix;
        engine::DisplayDigits = 4;
    }

    // The host file of a name directly in drive C:, matched case-insensitively.
    static fs::path HostFile(std::string_view name)
    {
        for (const auto& entry : fs::directory_iterator(dosio::scripted::DriveC())) {
            std::string found = entry.path().filename().string();
            if (std::equal(found.begin(), found.end(), name.begin(), name.end(),
                           [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
                return entry.path();
        }
        return fs::path(dosio::scripted::DriveC()) / name;
    }

    static void WriteStateFile(const Bytes& bytes)
    {
        std::ofstream out(HostFile("NUMORA.DAT"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    static Bytes ReadStateFile()
    {
        std::ifstream in(HostFile("NUMORA.DAT"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A valid record: every byte its offset + 1, with the integer bit of
    // each 80-bit image set so that each is a number, then the settings.
    static Bytes Record(std::uint8_t trig, std::uint8_t format, std::uint8_t digits)
    {
        Bytes bytes(RecordSize);
        for (std::size_t i = 0; i < SettingsOffset; ++i)
            bytes[i] = static_cast<std::uint8_t>(i + 1);
        if constexpr (CalcTraits::Is80)
            for (std::size_t i = 7; i < SettingsOffset; i += NumberSize)
                bytes[i] |= 0x80;
        bytes[SettingsOffset] = trig;
        bytes[SettingsOffset + 1] = format;
        bytes[SettingsOffset + 2] = digits;
        return bytes;
    }

    static Bytes DefaultRecord()
    {
        Bytes bytes(RecordSize, 0);
        bytes[SettingsOffset + 2] = 4;
        return bytes;
    }
};

TEST_F(StateFileTest, PathFromTheRomSignatureOrTheProgramPath)
{
    EXPECT_EQ(StatePath().View(), "C:\\NUMORA.DAT");
    Start(true);
    EXPECT_EQ(StatePath().View(), "c:\\system\\calcdata.dat");
}

TEST_F(StateFileTest, OnlyARecordOfExactlyTheRightSizeLoads)
{
    for (std::size_t size : {std::size_t{0}, RecordSize - 1, RecordSize + 1, RecordSize + 100}) {
        SCOPED_TRACE(size);
        SetUp();
        Bytes bytes = Record(1, 1, 6);
        bytes.resize(size, 0x55);
        WriteStateFile(bytes);
        LoadState();
        SaveState();
        EXPECT_EQ(ReadStateFile(), DefaultRecord());
    }
    SetUp();
    WriteStateFile(Record(2, 3, 9));
    LoadState();
    EXPECT_EQ(numeric::TrigMode, numeric::AngleUnit::Grad);
    EXPECT_EQ(engine::DisplayFormat, engine::NumberFormat::All);
    EXPECT_EQ(engine::DisplayDigits, 9);
    EXPECT_EQ(numeric::RegisterBank[0].bytes[0], 1);
    EXPECT_EQ(numeric::RandomSeed.bytes[0], 10 * NumberSize + 1);
    SaveState();
    EXPECT_EQ(ReadStateFile(), Record(2, 3, 9));
}

TEST_F(StateFileTest, ADamagedSettingFallsBackToItsDefaultAndTheRestLoads)
{
    struct SettingsCase {
        std::uint8_t stored[3];
        std::uint8_t loaded[3];
    } cases[] = {
        {{3, 1, 6}, {0, 1, 6}},
        {{1, 4, 6}, {1, 0, 6}},
        {{1, 1, CalcTraits::MaxDisplayDigits + 1}, {1, 1, 4}},
        {{255, 255, 255}, {0, 0, 4}},
        {{2, 3, CalcTraits::MaxDisplayDigits}, {2, 3, CalcTraits::MaxDisplayDigits}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(Bytes(c.stored, c.stored + 3)));
        SetUp();
        WriteStateFile(Record(c.stored[0], c.stored[1], c.stored[2]));
        LoadState();
        SaveState();
        EXPECT_EQ(ReadStateFile(), Record(c.loaded[0], c.loaded[1], c.loaded[2]));
    }
}

TEST_F(StateFileTest, SavedRecordHoldsRegistersSeedAndSettingsInPlace)
{
    numeric::RegisterBank[1] = CalcNumber::FromInt(1);
    numeric::RandomSeed = CalcNumber::FromInt(1);
    numeric::TrigMode = numeric::AngleUnit::Radian;
    engine::DisplayFormat = engine::NumberFormat::Sci;
    engine::DisplayDigits = 6;
    SaveState();
    Bytes expected(RecordSize, 0);
    Bytes one = ImageOfOne();
    std::copy(one.begin(), one.end(), expected.begin() + NumberSize);
    std::copy(one.begin(), one.end(), expected.begin() + 10 * NumberSize);
    expected[SettingsOffset] = 1;
    expected[SettingsOffset + 1] = 1;
    expected[SettingsOffset + 2] = 6;
    EXPECT_EQ(ReadStateFile(), expected);
}

TEST_F(StateFileTest, AFailedSaveKeepsThePreviousRecord)
{
    Bytes previous = Record(1, 2, 3);
    WriteStateFile(previous);
    // With every file handle taken, no temporary file can be created.
    std::vector<std::uint16_t> taken;
    for (std::uint16_t ax = 0; !dosio::OpenFile("C:\\NUMORA.DAT", 0, ax);)
        taken.push_back(ax);
    ASSERT_FALSE(taken.empty());
    numeric::TrigMode = numeric::AngleUnit::Grad;
    SaveState();
    EXPECT_EQ(ReadStateFile(), previous);
    for (std::uint16_t handle : taken)
        dosio::CloseHandle(handle);
    SaveState();
    EXPECT_EQ(ReadStateFile()[SettingsOffset], 2);
    for (const auto& entry : fs::directory_iterator(dosio::scripted::DriveC()))
        EXPECT_EQ(entry.path().filename().string(), "NUMORA.DAT") << "temporary file left behind";
}

// A save that would write the bytes the file already holds leaves the file
// alone (the same inode); any change is written as a new file renamed over it.
TEST_F(StateFileTest, OnlyAChangedRecordIsWritten)
{
#ifdef _WIN32
    GTEST_SKIP() << "tells files apart by their inode numbers, which Windows does not report";
#else
    auto inode = [] {
        struct stat info {};
        return ::stat(HostFile("NUMORA.DAT").c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    SaveState();
    ino_t first = inode();
    ASSERT_NE(first, ino_t{0});
    SaveState();
    EXPECT_EQ(inode(), first);
    numeric::RegisterBank[3] = CalcNumber::FromInt(1);
    SaveState();
    ino_t changed = inode();
    EXPECT_NE(changed, first);
    EXPECT_NE(ReadStateFile(), DefaultRecord());
    // A damaged file is replaced even when its first bytes match.
    Bytes longer = ReadStateFile();
    longer.push_back(0);
    WriteStateFile(longer);
    SaveState();
    EXPECT_EQ(ReadStateFile().size(), RecordSize);
#endif
}

TEST_F(StateFileTest, TheIdleSaveWritesTheRecordAndKeepsTheHooksInPlace)
{
    for (StateUse use : {StateUse::LoadAndSave, StateUse::LoadOnly}) {
        SCOPED_TRACE(static_cast<int>(use));
        SetUp();
        WriteStateFile(Record(1, 2, 3));
        InstallHooks(use);
        numeric::TrigMode = numeric::AngleUnit::Grad;
        SaveChangedState();
        EXPECT_EQ(ReadStateFile(), use == StateUse::LoadOnly ? Record(1, 2, 3) : Record(2, 2, 3));
        EXPECT_EQ(dosio::GetExitProc(), &SaveState);
        EXPECT_EQ(dosio::GetVector(0x1B), &BreakHandler);
    }
}

// The exit procedure in force before InstallHooks: sees the vectors after
// SaveState and before the final exit step.
bool ProcedureRan = false;
dosio::InterruptHandler BreakInChain = nullptr;
dosio::InterruptHandler CtrlCInChain = nullptr;
void EarlierProcedure()
{
    ProcedureRan = true;
    BreakInChain = dosio::GetVector(0x1B);
    CtrlCInChain = dosio::GetVector(0x23);
}

// Ends the program on the scripted machine; the exit code.
int TerminateProgram()
{
    try {
        dosio::Terminate(0);
    } catch (const dosio::scripted::ScriptedExit& exit) {
        return exit.code;
    }
    return -1;
}

TEST_F(StateFileTest, ExitRestoresTheVectorsAndContinuesTheChain)
{
    // The vectors a program that takes nothing over leaves after its end:
    // those the machine had before the program started.
    TerminateProgram();
    dosio::InterruptHandler break_at_start = dosio::GetVector(0x1B);
    dosio::InterruptHandler ctrl_c_at_start = dosio::GetVector(0x23);

    SetUp();
    dosio::InterruptHandler run_time_break = dosio::GetVector(0x1B);
    ProcedureRan = false;
    dosio::SetExitProc(EarlierProcedure);
    InstallHooks();
    EXPECT_EQ(dosio::GetVector(0x1B), &BreakHandler);
    EXPECT_EQ(dosio::GetVector(0x23), &CtrlCHandler);
    EXPECT_EQ(dosio::GetExitProc(), &SaveState);
    EXPECT_EQ(TerminateProgram(), 0);
    EXPECT_TRUE(ProcedureRan);
    EXPECT_EQ(BreakInChain, run_time_break); // SaveState put INT 1Bh back
    EXPECT_EQ(CtrlCInChain, &CtrlCHandler);  // INT 23h waits for the final step
    EXPECT_EQ(dosio::GetVector(0x1B), break_at_start);
    EXPECT_EQ(dosio::GetVector(0x23), ctrl_c_at_start);
    EXPECT_EQ(ReadStateFile(), DefaultRecord());
}

TEST_F(StateFileTest, AFaultOutsideAnEvaluationStillSavesTheState)
{
    InstallHooks();
    numeric::RegisterBank[2] = CalcNumber::FromInt(1);
    numeric::TrapArmed = false;
    int code = -1;
    try {
        numeric::RaiseFault(numeric::DivisionByZero);
    } catch (const dosio::scripted::ScriptedExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, numeric::DivisionByZero);
    Bytes saved = ReadStateFile();
    ASSERT_EQ(saved.size(), RecordSize);
    Bytes one = ImageOfOne();
    EXPECT_TRUE(std::equal(one.begin(), one.end(), saved.begin() + 2 * NumberSize));
}

TEST_F(StateFileTest, BreakHandlerDrainsTheKeyboardAndRaisesTheFlag)
{
    dosio::scripted::QueueText("typed ahead");
    numeric::BreakFlag = 0;
    InstallHooks();
    dosio::Regs regs;
    dosio::CallInterrupt(0x1B, regs);
    std::uint16_t code = 0;
    EXPECT_FALSE(dosio::KeyAvailable(code));
    EXPECT_EQ(numeric::BreakFlag.load(), 1);
    dosio::CallInterrupt(0x23, regs); // a bare return: the program goes on
    EXPECT_FALSE(dosio::KeyAvailable(code));
}

} // namespace
} // namespace numora::main
