// The scripted back end: the machine in-process, keys from a queue filled by
// the test, screen and output kept for inspection.
#include "dosio/scripted.h"

#include "dosio/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

#ifdef _WIN32
#include <filesystem>
#include <process.h>
#else
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace numora::dosio::scripted {

namespace {

// Stands in for keyboard, screen and process exit with file-level state that one Start resets and
// the query functions read. Start fills a Backend with the callbacks below, hands it to
// InitMachine and then runs the start-up, so keys and hooks must be set after Start, which clears
// them. From there the machine calls back: Pump moves queued keys into the BIOS buffer, while
// RowOff, CountBeep and CaptureOutput record what the program produced. ThrowExit leaves the
// program by exception, so that state is still there to read afterwards.
std::deque<BufferedKey> KeyQueue;
std::vector<std::string> Scrolled;
int Beeps = 0;
std::string Output;
std::string DriveFolder;
// Outlives a Start, unlike DriveFolder, so the same folder is reused and removed at process exit.
std::string TemporaryDrive;
void (*NextKeyReadHook)() = nullptr;

// Runs the hook a test set for the next key read, once.
void KeyRead()
{
    if (NextKeyReadHook == nullptr)
        return;
    // Cleared before the call, so the hook may set another one for the following read, and a hook
    // that throws is not run again.
    auto hook = NextKeyReadHook;
    NextKeyReadHook = nullptr;
    hook();
}

// A poll (wait false) succeeds without moving a key. A waiting read moves exactly one, and false
// on an empty queue means end of input.
bool Pump(bool wait)
{
    if (!wait)
        return true;
    if (KeyQueue.empty())
        return false;
    StoreKey(KeyQueue.front());
    KeyQueue.pop_front();
    return true;
}

bool PastePending()
{
    return std::any_of(KeyQueue.begin(), KeyQueue.end(),
                       [](BufferedKey key) { return (key.flags & PastedKeyBit) != 0; });
}

void RowOff(const std::uint8_t* cells, int columns)
{
    std::string row(static_cast<std::size_t>(columns), ' ');
    // Cells are character and attribute pairs, so character i is at byte 2 * i.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<char>(cells[2 * i]);
    Scrolled.push_back(std::move(row));
}

void CountBeep()
{
    ++Beeps;
}

void CaptureOutput(std::span<const std::uint8_t> bytes)
{
    Output.append(bytes.begin(), bytes.end());
}

void ThrowExit(std::uint8_t code)
{
    throw ScriptedExit{code};
}

#ifdef _WIN32
void RemoveTemporaryDrive()
{
    std::error_code ignored;
    if (!TemporaryDrive.empty())
        std::filesystem::remove_all(TemporaryDrive, ignored);
}

// One temporary folder per test process, emptied at every Start.
const std::string& FreshTemporaryDrive()
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (TemporaryDrive.empty()) {
        fs::path base = fs::temp_directory_path(ignored);
        for (int attempt = 0; attempt < 100 && TemporaryDrive.empty(); ++attempt) {
            fs::path folder = base / ("numora-drive-" + std::to_string(_getpid()) + "-" +
                                      std::to_string(attempt));
            // False when the folder exists already, so one left by an earlier process with the
            // same id is passed over for the next number.
            if (fs::create_directory(folder, ignored)) {
                TemporaryDrive = folder.generic_string();
                std::atexit(RemoveTemporaryDrive);
            }
        }
    } else {
        RemoveTemporaryDrive();
        fs::create_directory(TemporaryDrive, ignored);
    }
    return TemporaryDrive;
}
#else
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void RemoveTemporaryDrive()
{
    // FTW_DEPTH visits a folder after its contents, so remove finds it empty; FTW_PHYS does not
    // follow links, so their targets outside the drive stay.
    if (!TemporaryDrive.empty())
        nftw(TemporaryDrive.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// One temporary folder per test process, emptied at every Start.
const std::string& FreshTemporaryDrive()
{
    if (TemporaryDrive.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/numora-drive-XXXXXX";
        // mkdtemp writes the chosen name into the pattern itself. On failure TemporaryDrive stays
        // empty, and the next call tries again.
        if (mkdtemp(pattern.data()) != nullptr) {
            TemporaryDrive = pattern;
            std::atexit(RemoveTemporaryDrive);
        }
    } else {
        RemoveTemporaryDrive();
        mkdir(TemporaryDrive.c_str(), 0700);
    }
    return TemporaryDrive;
}
#endif

int ViewColumns = 0;
int ViewRows = 0;

void HostSize(int& columns, int& rows)
{
    columns = ViewColumns;
    rows = ViewRows;
}

} // namespace

void Start(const Setup& setup)
{
    ViewColumns = setup.view_columns;
    ViewRows = setup.view_rows;
    KeyQueue.clear();
    Scrolled.clear();
    Beeps = 0;
    Output.clear();
    NextKeyReadHook = nullptr;
    Backend backend;
    backend.input.pump_input = Pump;
    backend.input.key_read = KeyRead;
    backend.input.paste_pending = PastePending;
    backend.screen.row_scrolled_off = RowOff;
    backend.screen.beep = CountBeep;
    // Both sizes must be nonzero; with just one set, no host size is offered.
    if (setup.view_columns != 0 && setup.view_rows != 0)
        backend.screen.view_size = HostSize;
    backend.handles.write_standard_output = CaptureOutput;
    backend.end_process = ThrowExit;
    InitMachine(backend);
    if (setup.mode != 3)
        SetVideoMode(setup.mode);
    // A folder given by the test is never emptied or removed here; cleanup touches TemporaryDrive
    // alone.
    DriveFolder = setup.drive_c.empty() ? FreshTemporaryDrive() : setup.drive_c;
    StartInfo info;
    info.name = setup.name;
    info.environment = setup.environment;
    info.command_tail = setup.command_tail;
    info.drive_c = DriveFolder;
    info.portfolio = setup.portfolio;
    info.hide_x87 = setup.hide_x87;
    RunStartUp(info);
}

void QueueKey(std::uint16_t code, std::uint8_t shift_bits)
{
    KeyQueue.push_back({code, shift_bits});
}

void QueueText(std::string_view text)
{
    // The cast keeps a byte from 80h up from being sign-extended: E1h queues as 00E1h, not FFE1h.
    for (char c : text)
        QueueKey(static_cast<std::uint8_t>(c));
}

void QueuePaste(std::string_view text)
{
    // Return carries its scan code (1Ch, character 0Dh); the other characters have scan code 0.
    for (char c : text)
        KeyQueue.push_back({c == '\n' ? static_cast<std::uint16_t>(0x1C0D)
                                      : static_cast<std::uint16_t>(static_cast<std::uint8_t>(c)),
                            PastedKeyBit});
}

bool TypeKey(std::uint16_t code, std::uint8_t shift_bits)
{
    return StoreKey({code, shift_bits});
}

void OnNextKeyRead(void (*hook)())
{
    NextKeyReadHook = hook;
}

std::string ScreenRow(std::uint8_t row)
{
    if (row >= Video.rows)
        return {};
    // Two bytes a cell: row 2 of 80 columns starts at byte 320.
    const std::uint8_t* cells =
        ActivePageBytes() + static_cast<std::size_t>(row) * Video.columns * 2;
    std::string text(Video.columns, ' ');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(cells[2 * i]);
    return text;
}

std::string TrimmedRow(std::uint8_t row, std::uint8_t first_col, std::uint8_t width)
{
    std::string text = ScreenRow(row);
    // The start is clamped because substr throws beyond the end, as it would for the empty text of
    // a row off the screen.
    text = text.substr(std::min<std::size_t>(first_col, text.size()), width);
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::uint16_t Cell(std::uint8_t row, std::uint8_t col)
{
    if (row >= Video.rows || col >= Video.columns)
        return 0;
    const std::uint8_t* cell =
        ActivePageBytes() + (static_cast<std::size_t>(row) * Video.columns + col) * 2;
    // Character 41h with attribute 07h gives 0741h.
    return static_cast<std::uint16_t>(cell[0] | (cell[1] << 8));
}

const std::vector<std::string>& ScrolledRows()
{
    return Scrolled;
}

std::string ScreenText()
{
    // The qualifier is needed: a plain ScreenText() would call this function again without end.
    return dosio::ScreenText();
}

int BeepCount()
{
    return Beeps;
}
const std::string& StandardOutput()
{
    return Output;
}
const std::string& DriveC()
{
    return DriveFolder;
}

} // namespace numora::dosio::scripted
