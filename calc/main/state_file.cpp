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

// DOS error codes the save tells apart.
constexpr std::uint16_t FileNotFound = 2;
constexpr std::uint16_t InvalidDrive = 15; // no folder stands for drive C:
constexpr std::uint16_t DiskFull = 39;

dosio::ExitProcedure PreviousExitProc = nullptr;
bool SaveAtExit = true;
dosio::InterruptHandler SavedBreakHandler = nullptr;
std::uint8_t FailedSaveStatus = 0;

// What this run took from the state file or last wrote there, else the
// defaults it started with: a record equal to it changed nothing.
Record Known{};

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

// The DOS error message for `code`.
std::string ErrorText(std::uint16_t code)
{
    switch (code) {
    case FileNotFound:
        return "File not found";
    case 3:
        return "Path not found";
    case 4:
        return "Too many open files";
    case 5:
        return "Access denied";
    case 19:
        return "Write-protected disk";
    case DiskFull:
        return "Insufficient disk space";
    case 80:
        return "File exists";
    default:
        return "DOS error " + std::to_string(code);
    }
}

// True when the record holds nothing this run changed (what it loaded or
// last saved, or the defaults when it loaded none) and the file holds a
// whole record: whatever another run saved meanwhile stays, and a missing
// or damaged file still gets the record.
bool Unchanged(const ShortText& path, const Record& record)
{
    Record on_disk{};
    return record == Known && ReadRecord(path, on_disk);
}

// Writes the record to a temporary file of its own in the same folder and
// renames it over the state file, so a reader only ever sees a whole record
// and concurrent saves never share a file; the previous state file stays
// untouched unless every step succeeded. Nothing is written when the record
// is unchanged, or when no folder stands for drive C:. Returns why the
// record could not be saved, empty when nothing failed.
std::string WriteRecord(const ShortText& path, const Record& record)
{
    if (Unchanged(path, record))
        return {};
    std::string temp = FolderOf(path);
    std::uint16_t ax = 0;
    if (dosio::CreateTempFile(temp, ax)) // INT 21h, AH=5Ah
        return ax == InvalidDrive ? std::string() : ErrorText(ax);
    std::uint16_t handle = ax;
    std::string reason;
    if (dosio::WriteHandle(handle, record, ax))
        reason = ErrorText(ax);
    else if (ax != record.size())
        reason = ErrorText(DiskFull);
    if (dosio::CommitFile(handle) && reason.empty())
        reason = "Write fault";
    if (dosio::CloseHandle(handle) && reason.empty())
        reason = "Write fault";
    if (reason.empty()) {
        if (!dosio::RenameFile(temp, path.View(), ax)) {
            Known = record;
            return {};
        }
        // Another process may have taken the temporary file away.
        reason = ax == FileNotFound ? "temporary file " + temp + " lost" : ErrorText(ax);
    }
    dosio::DeleteFile(temp, ax);
    return reason;
}

// "numora: state not saved: C:\NUMORA.DAT: Access denied" on standard error
// once the screen is given back; the exit status as SetFailedSaveStatus asks.
void ReportFailedSave(const ShortText& path, std::string_view reason)
{
    std::string_view program = dosio::ProgramPath();
    std::size_t name_start = program.find_last_of("\\:");
    program.remove_prefix(name_start == std::string_view::npos ? 0 : name_start + 1);
    std::string text(program.substr(0, program.find('.')));
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    text += ": state not saved: ";
    text += path.View();
    text += ": ";
    text += reason;
    text += '\n';
    dosio::WriteAtEnd(text);
    if (FailedSaveStatus != 0 && dosio::ExitCode() == 0)
        dosio::ExitCode() = FailedSaveStatus;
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
    Record record{};
    bool loaded = ReadRecord(StatePath(), record);
    if (loaded) {
        for (std::size_t r = 0; r < 10; ++r)
            CopyNumberIn(numeric::RegisterBank[r], record, r * NumberSize);
        CopyNumberIn(numeric::RandomSeed, record, SeedOffset);
        // A field that holds no number (a NaN, an infinity) reads as 0.
        for (CalcNumber& number : numeric::RegisterBank)
            if (!IsNumber(number))
                number = CalcNumber{};
        if (!IsNumber(numeric::RandomSeed))
            numeric::RandomSeed = CalcNumber{};
        numeric::TrigMode =
            InRange(record[TrigOffset], numeric::LastAngleUnit, numeric::DefaultAngleUnit);
        engine::DisplayFormat =
            InRange(record[FormatOffset], engine::LastFormat, engine::DefaultFormat);
        engine::DisplayDigits =
            InRange(record[DigitsOffset], engine::MaxDigits, engine::DefaultDigits);
    }
    Known = loaded ? record : BuildRecord();
}

void SaveState()
{
    dosio::SetIdleProcedure(nullptr);
    if (SaveAtExit) {
        ShortText path = StatePath();
        if (std::string reason = WriteRecord(path, BuildRecord()); !reason.empty())
            ReportFailedSave(path, reason);
    }
    dosio::SetVector(BreakVector, SavedBreakHandler);
    dosio::SetExitProc(PreviousExitProc);
}

void SaveChangedState()
{
    // A failure here is told by the save at the end, which tries again.
    if (SaveAtExit)
        WriteRecord(StatePath(), BuildRecord());
}

void SetFailedSaveStatus(std::uint8_t status)
{
    FailedSaveStatus = status;
}

void InstallHooks(StateUse use)
{
    SaveAtExit = use == StateUse::LoadAndSave;
    FailedSaveStatus = 0;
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
