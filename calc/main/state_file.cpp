// State file: the ten memories, the seed and the three settings kept between
// runs in one fixed record, read at start-up and written from the exit chain.
#include "calc/engine/engine.h"
#include "calc/main/main.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace numora::main {

namespace {

constexpr std::size_t NumberSize = sizeof(CalcNumber{}.bytes);
constexpr std::size_t SeedOffset = 10 * NumberSize;
constexpr std::size_t TrigOffset = SeedOffset + NumberSize;
constexpr std::size_t FormatOffset = TrigOffset + 1;
constexpr std::size_t DigitsOffset = FormatOffset + 1;
constexpr std::size_t RecordSize = DigitsOffset + 1;
static_assert(RecordSize == CalcTraits::StateRecordSize);

using Record = std::array<std::uint8_t, RecordSize>;

constexpr std::uint8_t BreakVector = 0x1B;
constexpr std::uint8_t CtrlCVector = 0x23;

constexpr std::string_view PortfolioSignature = "(C) DIP";
constexpr std::string_view PortfolioPath = "c:\\system\\calcdata.dat";

constexpr std::uint8_t TrigModeDefault = 0;
constexpr std::uint8_t TrigModeLast = 2;
constexpr std::uint8_t DisplayFormatDefault = 0;
constexpr std::uint8_t DisplayFormatLast = 3;
constexpr std::uint8_t DisplayDigitsDefault = 4;
constexpr std::uint8_t DisplayDigitsLast = CalcTraits::MaxDisplayDigits;

dosio::ExitProcedure PreviousExitProc = nullptr;
dosio::InterruptHandler SavedBreakHandler = nullptr;
// The record the state file holds, as far as this run read or wrote it.
Record StoredRecord{};
bool RecordStored = false;

bool IsPortfolio()
{
    for (std::size_t i = 0; i < PortfolioSignature.size(); ++i) {
        auto offset = static_cast<std::uint16_t>(0xFFE6 + i);
        if (dosio::PeekByte(0xF000, offset) != static_cast<std::uint8_t>(PortfolioSignature[i]))
            return false;
    }
    return true;
}

// A damaged settings byte must never index a table past its end.
std::uint8_t InRange(std::uint8_t value, std::uint8_t last, std::uint8_t fallback)
{
    return value <= last ? value : fallback;
}

void CopyNumberIn(CalcNumber& number, const Record& record, std::size_t offset)
{
    std::copy_n(record.begin() + offset, NumberSize, number.bytes.begin());
}

void CopyNumberOut(const CalcNumber& number, Record& record, std::size_t offset)
{
    std::copy_n(number.bytes.begin(), NumberSize, record.begin() + offset);
}

Record BuildRecord()
{
    Record record{};
    for (std::size_t r = 0; r < 10; ++r)
        CopyNumberOut(numeric::RegisterBank[r], record, r * NumberSize);
    CopyNumberOut(numeric::RandomSeed, record, SeedOffset);
    record[TrigOffset] = numeric::TrigMode;
    record[FormatOffset] = engine::DisplayFormat;
    record[DigitsOffset] = engine::DisplayDigits;
    return record;
}

// The state path with its extension replaced by "$$$": the temporary file in
// the same folder, so the rename never crosses a drive.
ShortText TemporaryPath(const ShortText& path)
{
    ShortText temp = path;
    std::size_t dot = temp.View().rfind('.');
    if (dot != std::string_view::npos)
        temp.length = static_cast<std::uint8_t>(dot);
    temp.Append(".$$$");
    return temp;
}

// Writes the record to the temporary file and renames it over the state
// file; the previous state file stays untouched unless every step succeeded.
// True when the record was stored.
bool WriteRecord(const ShortText& path, const Record& record)
{
    ShortText temp = TemporaryPath(path);
    std::uint16_t ax = 0;
    if (dosio::CreateFile(temp.View(), 0, ax)) // INT 21h, AH=3Ch
        return false;
    std::uint16_t handle = ax;
    bool failed = dosio::WriteHandle(handle, record, ax) || ax != record.size();
    failed = dosio::CommitFile(handle) || failed;
    failed = dosio::CloseHandle(handle) || failed;
    if (!failed && !dosio::RenameFile(temp.View(), path.View(), ax)) {
        StoredRecord = record;
        RecordStored = true;
        return true;
    }
    dosio::DeleteFile(temp.View(), ax);
    return false;
}

} // namespace

ShortText StatePath()
{
    if (IsPortfolio())
        return ShortText(PortfolioPath);
    std::string_view program = dosio::ProgramPath();
    std::size_t name_start = program.find_last_of("\\:");
    name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
    std::size_t dot = program.find('.', name_start);
    ShortText path(program.substr(0, dot));
    path.Append(".DAT");
    return path;
}

void LoadState()
{
    RecordStored = false;
    ShortText path = StatePath();
    std::uint16_t ax = 0;
    if (dosio::OpenFile(path.View(), 0, ax)) // INT 21h, AH=3Dh, read only
        return;
    std::uint16_t handle = ax;
    std::array<std::uint8_t, RecordSize + 1> buffer{};
    if (!dosio::ReadHandle(handle, buffer, ax) && ax == RecordSize) {
        Record record{};
        std::copy_n(buffer.begin(), RecordSize, record.begin());
        StoredRecord = record;
        RecordStored = true;
        for (std::size_t r = 0; r < 10; ++r)
            CopyNumberIn(numeric::RegisterBank[r], record, r * NumberSize);
        CopyNumberIn(numeric::RandomSeed, record, SeedOffset);
        numeric::TrigMode = InRange(record[TrigOffset], TrigModeLast, TrigModeDefault);
        engine::DisplayFormat =
            InRange(record[FormatOffset], DisplayFormatLast, DisplayFormatDefault);
        engine::DisplayDigits =
            InRange(record[DigitsOffset], DisplayDigitsLast, DisplayDigitsDefault);
    }
    dosio::CloseHandle(handle);
}

void SaveState()
{
    dosio::SetIdleProcedure(nullptr);
    WriteRecord(StatePath(), BuildRecord());
    dosio::SetVector(BreakVector, SavedBreakHandler);
    dosio::SetExitProc(PreviousExitProc);
}

void SaveChangedState()
{
    Record record = BuildRecord();
    if (!RecordStored || record != StoredRecord)
        WriteRecord(StatePath(), record);
}

void InstallHooks()
{
    numeric::FaultExit = dosio::RunTimeError;
    LoadState();
    PreviousExitProc = dosio::GetExitProc();
    dosio::SetExitProc(SaveState);
    dosio::SetIdleProcedure(SaveChangedState);
    SavedBreakHandler = dosio::GetVector(BreakVector);
    dosio::SetVector(BreakVector, BreakHandler);
    dosio::SetVector(CtrlCVector, CtrlCHandler);
}

} // namespace numora::main
