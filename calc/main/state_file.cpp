// State file: the ten memories, the seed and the three settings kept between
// runs in one fixed record, read at start-up and written from the exit chain.
#include "calc/engine/engine.h"
#include "calc/main/main.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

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

dosio::ExitProcedure PreviousExitProc = nullptr;
bool SaveAtExit = true;
dosio::InterruptHandler SavedBreakHandler = nullptr;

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
template <typename Setting> Setting InRange(std::uint8_t value, Setting last, Setting fallback)
{
    return value <= static_cast<std::uint8_t>(last) ? static_cast<Setting>(value) : fallback;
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
    record[TrigOffset] = static_cast<std::uint8_t>(numeric::TrigMode);
    record[FormatOffset] = static_cast<std::uint8_t>(engine::DisplayFormat);
    record[DigitsOffset] = engine::DisplayDigits;
    return record;
}

// True when the file at `path` holds exactly one record, read into `record`.
bool ReadRecord(const ShortText& path, Record& record)
{
    std::uint16_t ax = 0;
    if (dosio::OpenFile(path.View(), 0, ax)) // INT 21h, AH=3Dh, read only
        return false;
    std::uint16_t handle = ax;
    std::array<std::uint8_t, RecordSize + 1> buffer{};
    bool whole = !dosio::ReadHandle(handle, buffer, ax) && ax == RecordSize;
    dosio::CloseHandle(handle);
    if (whole)
        std::copy_n(buffer.begin(), RecordSize, record.begin());
    return whole;
}

// The folder part of a DOS path, up to its last backslash or the drive.
std::string FolderOf(const ShortText& path)
{
    std::string_view text = path.View();
    std::size_t end = text.find_last_of("\\:");
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Writes the record to a temporary file of its own in the same folder and
// renames it over the state file, so a reader only ever sees a whole record
// and concurrent saves never share a file; the previous state file stays
// untouched unless every step succeeded. A state file that already holds
// this record is left as it is.
void WriteRecord(const ShortText& path, const Record& record)
{
    if (Record on_disk{}; ReadRecord(path, on_disk) && on_disk == record)
        return;
    std::string temp = FolderOf(path);
    std::uint16_t ax = 0;
    if (dosio::CreateTempFile(temp, ax)) // INT 21h, AH=5Ah
        return;
    std::uint16_t handle = ax;
    bool failed = dosio::WriteHandle(handle, record, ax) || ax != record.size();
    failed = dosio::CommitFile(handle) || failed;
    failed = dosio::CloseHandle(handle) || failed;
    if (!failed && !dosio::RenameFile(temp, path.View(), ax))
        return;
    dosio::DeleteFile(temp, ax);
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
    if (Record record{}; ReadRecord(StatePath(), record)) {
        for (std::size_t r = 0; r < 10; ++r)
            CopyNumberIn(numeric::RegisterBank[r], record, r * NumberSize);
        CopyNumberIn(numeric::RandomSeed, record, SeedOffset);
        numeric::TrigMode =
            InRange(record[TrigOffset], numeric::LastAngleUnit, numeric::DefaultAngleUnit);
        engine::DisplayFormat =
            InRange(record[FormatOffset], engine::LastFormat, engine::DefaultFormat);
        engine::DisplayDigits =
            InRange(record[DigitsOffset], engine::MaxDigits, engine::DefaultDigits);
    }
}

void SaveState()
{
    dosio::SetIdleProcedure(nullptr);
    if (SaveAtExit)
        WriteRecord(StatePath(), BuildRecord());
    dosio::SetVector(BreakVector, SavedBreakHandler);
    dosio::SetExitProc(PreviousExitProc);
}

void SaveChangedState()
{
    if (SaveAtExit)
        WriteRecord(StatePath(), BuildRecord());
}

void InstallHooks(StateUse use)
{
    SaveAtExit = use == StateUse::LoadAndSave;
    numeric::FaultExit = dosio::RunTimeError;
#ifdef __EMSCRIPTEN__
    numeric::HostPoll = dosio::PollHost; // the page has no signals: it takes its keys here
#endif
    if (use != StateUse::None)
        LoadState();
    PreviousExitProc = dosio::GetExitProc();
    dosio::SetExitProc(SaveState);
    dosio::SetIdleProcedure(SaveChangedState);
    SavedBreakHandler = dosio::GetVector(BreakVector);
    dosio::SetVector(BreakVector, BreakHandler);
    dosio::SetVector(CtrlCVector, CtrlCHandler);
}

} // namespace numora::main
