// DOS side of the machine: run-time start-up and the vectors it takes over,
// the exit chain and the final exit step, the file services of drive C:
// (handles, DOS paths and error codes; the host's side is drive.h), the
// environment, the program path, ROM bytes and the coprocessor.
#include "dosio/child.h"
#include "dosio/drive.h"
#include "dosio/machine.h"
#ifdef __EMSCRIPTEN__
#include "dosio/browser.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef _WIN32
#include "dosio/host_windows.h"
#endif

// Declared outside the namespace, since inside it the name would mean a different variable from
// the C library's environment array.
extern char** environ;

namespace numora::dosio {

ExitProcedure IdleProcedure = nullptr;

namespace {

// The vectors the run time saves at start-up and exchanges in SwapVectors.
constexpr std::array<std::uint8_t, 18> RunTimeVectorList = {0x00, 0x02, 0x1B, 0x23, 0x24, 0x34,
                                                            0x35, 0x36, 0x37, 0x38, 0x39, 0x3A,
                                                            0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};

// The whole vector table as RunStartUp found it, before the run time's own handlers went in;
// FinalExitStep puts it back.
std::array<InterruptHandler, 256> StartVectors{};
// The other half of the exchange in SwapVectors: the handlers found at start-up while the run
// time's are installed, and the run time's while they are swapped out.
std::array<InterruptHandler, RunTimeVectorList.size()> SavedRunTimeVectors{};

ExitProcedure CurrentExitProc = nullptr;
// ExitCode hands out a reference to this, so an exit procedure can still change the code that the
// process ends with.
std::uint8_t EndingCode = 0;
// Stays true once an exit has begun, so an exit procedure that calls Terminate again does not
// repeat begin_exit.
bool Exiting = false;
bool Detached = false;

std::vector<std::string> EnvironmentBlock;
std::string OwnPath;
std::string Tail;
std::string DriveFolder; // resolved host folder (may not exist yet)
bool DriveReady = false; // created or found
bool Portfolio = false;
bool HideX87 = false;
std::string EndText; // for the host's standard error at the very end

// DOS handles 0..4 are the standard devices; files get 5 and up.
constexpr std::uint16_t HandleCount = 20;
// Entries 0 to 4 of the table stay unused, which leaves 15 files open at once.
constexpr std::uint16_t FirstFileHandle = 5;
// A negative fd marks the entry as free; FreeHandle and FileHandle both rely on it.
struct OpenFileEntry {
    int fd = -1;
    bool readable = false;
    bool writable = false;
};
std::array<OpenFileEntry, HandleCount> Handles{};

// DOS error codes.
constexpr std::uint16_t FileNotFound = 2;
constexpr std::uint16_t PathNotFound = 3;
constexpr std::uint16_t TooManyOpenFiles = 4;
constexpr std::uint16_t AccessDenied = 5;
constexpr std::uint16_t InvalidHandle = 6;
constexpr std::uint16_t InvalidAccess = 12;
constexpr std::uint16_t InvalidDrive = 15;
constexpr std::uint16_t WriteProtected = 19;
constexpr std::uint16_t DiskFull = 39;
constexpr std::uint16_t FileExists = 80;

// Run-time handlers placed in the saved vectors.
void RunTimeDivide(Regs&)
{
    RunTimeError(200);
}
void RunTimeFloatingPoint(Regs&)
{
    RunTimeError(207);
}
// Goes through vector 23h rather than ending directly, so a Ctrl-C handler installed by the
// program decides what happens. The run time's own handler there terminates with code 0.
void RunTimeBreak(Regs&)
{
    Regs regs;
    CallInterrupt(0x23, regs);
}
void RunTimeCtrlC(Regs&)
{
    Terminate(0);
}
// Answers 3, "fail the call", in AL and keeps AH: AX 1234h becomes 1203h.
void RunTimeCriticalError(Regs& regs)
{
    regs.ax = static_cast<std::uint16_t>((regs.ax & 0xFF00) | 3);
}
void RunTimeEmulator(Regs&) {}

// A vector added to RunTimeVectorList without a case here gets the handler that does nothing, as
// 34h to 3Fh do.
InterruptHandler RunTimeHandler(std::uint8_t vector)
{
    switch (vector) {
    case 0x00:
        return RunTimeDivide;
    case 0x02:
    case 0x75:
        return RunTimeFloatingPoint;
    case 0x1B:
        return RunTimeBreak;
    case 0x23:
        return RunTimeCtrlC;
    case 0x24:
        return RunTimeCriticalError;
    default:
        return RunTimeEmulator;
    }
}

// The pointer is cleared before the call so that a procedure can install the next one, usually the
// one it replaced, and the loop goes on with that. A procedure that installs nothing ends the
// chain.
void RunExitChain()
{
    while (CurrentExitProc != nullptr) {
        ExitProcedure proc = CurrentExitProc;
        CurrentExitProc = nullptr;
        proc();
    }
}

void FinalExitStep()
{
    for (int v = 0; v < 256; ++v)
        SetVector(static_cast<std::uint8_t>(v), StartVectors[v]);
}

// The text of WriteAtEnd, where the back end sends standard error, else to
// the host's own.
void WriteEndText()
{
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(EndText.data()), EndText.size());
    if (ActiveBackend.handles.write_standard_error != nullptr) {
        ActiveBackend.handles.write_standard_error(bytes);
    } else {
        // write may take only part of the bytes, so the rest is tried again. An error or a count
        // of zero ends the loop, and the remaining text is dropped.
        while (!bytes.empty()) {
            auto n = write(STDERR_FILENO, bytes.data(), bytes.size());
            if (n <= 0)
                break;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
    }
    EndText.clear();
}

// May be entered again from an exit procedure: the inner call sets its own code, runs what is left
// of the chain and ends the process, so the outer call never resumes. The two flags keep
// begin_exit and detach to one call each.
[[noreturn]] void EndProgram(std::uint8_t code, bool runtime_message)
{
    EndingCode = code;
    if (!Exiting) {
        Exiting = true;
        if (ActiveBackend.exit.begin_exit != nullptr)
            ActiveBackend.exit.begin_exit();
    }
    RunExitChain();
    // Printed after the exit chain but before detach, while the back end can still show it. The
    // number is the `code` of this call, even if an exit procedure has changed EndingCode.
    if (runtime_message) {
        char text[32];
        int n = std::snprintf(text, sizeof text, "Runtime error %u\r\n", code);
        for (int i = 0; i < n; ++i)
            ConsoleOutput(static_cast<std::uint8_t>(text[i]));
    }
    FinalExitStep();
    if (!Detached) {
        // Set before the call, so an end of the program from within detach would not start it a
        // second time.
        Detached = true;
        if (ActiveBackend.exit.detach != nullptr)
            ActiveBackend.exit.detach();
        // Waits for detach, because the back end may own the terminal until then and its clean-up
        // could disturb the text.
        WriteEndText();
    }
    // Uses EndingCode rather than `code`, to honour a change made through ExitCode.
    if (ActiveBackend.end_process != nullptr)
        ActiveBackend.end_process(EndingCode);
    std::exit(EndingCode);
}

std::string UpperCase(std::string_view text)
{
    // Changes ASCII letters only, so bytes of 80h and up pass through whatever the host's locale
    // is.
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EnsureDrive()
{
    // The folder is made on first need, and a failure is not remembered: the next file call tries
    // again. An empty DriveFolder means that there is no drive.
    if (!DriveReady && !DriveFolder.empty())
        DriveReady = drive::MakeFolders(DriveFolder);
    return DriveReady;
}

// Maps a DOS path onto the drive C: folder. The last name need not exist when
// `for_create` (it is then made upper case); "." and ".." are followed inside
// the drive, and a path that would leave it fails as a missing path.
bool ResolvePath(std::string_view dos_path, bool for_create, std::string& host,
                 std::uint16_t& error)
{
    // DOS names end at a NUL, so anything behind it in the caller's buffer is ignored.
    dos_path = dos_path.substr(0, dos_path.find('\0'));
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        if (dos_path[0] != 'c' && dos_path[0] != 'C') {
            error = PathNotFound;
            return false;
        }
        // No current folder is kept: "C:F.TXT", "F.TXT" and "\F.TXT" all name the same file in the
        // root.
        dos_path.remove_prefix(2);
    }
    // The names left after "." and ".." are worked out. "\A\..\B\F.TXT" pushes A, drops it again
    // and ends as B, F.TXT. This is done on the text alone, so a folder that is left again by ".."
    // need not exist.
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The test is <= because start may equal the size after a closing separator; that round yields
    // an empty part, which is skipped, and then start passes the size.
    while (start <= dos_path.size()) {
        std::size_t end = dos_path.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = dos_path.size();
        std::string part(dos_path.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty()) {
                error = PathNotFound;
                return false;
            }
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty() || !EnsureDrive()) {
        // A path with no name left, such as "C:\", is a missing file. Otherwise the drive is at
        // fault: invalid when it has no folder at all, a missing path when the folder could not be
        // made.
        error = parts.empty() ? FileNotFound : DriveFolder.empty() ? InvalidDrive : PathNotFound;
        return false;
    }
    std::string dir = DriveFolder;
    // Every name but the last must already exist, even for a create. The host's entry is appended
    // instead of the name given, so the path follows the spelling on the host.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string entry = drive::FindEntry(dir, parts[i], true);
        if (entry.empty()) {
            error = PathNotFound;
            return false;
        }
        dir += "/" + entry;
    }
    std::string entry = drive::FindEntry(dir, parts.back(), false);
    if (entry.empty()) {
        if (!for_create) {
            error = FileNotFound;
            return false;
        }
        // Reached only when no entry matches; an existing file keeps its host name and is reused
        // by a create.
        entry = UpperCase(parts.back());
    }
    host = dir + "/" + entry;
    return true;
}

// Must run straight after the failed call, before anything else can change errno. Errors without a
// case of their own, EACCES among them, become access denied.
std::uint16_t ErrorFromErrno()
{
    switch (errno) {
    case ENOENT:
        return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return PathNotFound;
    case ENOSPC:
        return DiskFull;
    case EROFS:
        return WriteProtected;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case EEXIST:
        return FileExists;
    default:
        return AccessDenied;
    }
}

// The first free DOS handle; false (with the DOS error) when there is none.
bool FreeHandle(std::uint16_t& handle, std::uint16_t& ax)
{
    // The handle is only found, not reserved: its entry stays free until TakeHandle fills it.
    handle = FirstFileHandle;
    while (handle < HandleCount && Handles[handle].fd >= 0)
        ++handle;
    if (handle == HandleCount)
        ax = TooManyOpenFiles;
    return handle != HandleCount;
}

// Host file `fd` (or -1 with errno) under DOS handle `handle`: the carry flag.
bool TakeHandle(std::uint16_t handle, int fd, bool readable, bool writable, std::uint16_t& ax)
{
    // True stands for the carry flag set, that is failure, with the DOS error in ax and the table
    // untouched. On success ax holds the handle.
    if (fd < 0) {
        ax = ErrorFromErrno();
        return true;
    }
    Handles[handle] = {fd, readable, writable};
    ax = handle;
    return false;
}

// The host folder a DOS folder path ("C:\\", "C:\\SYSTEM\\") stands for.
bool ResolveFolder(std::string_view dos_folder, std::string& host, std::uint16_t& error)
{
    // ResolvePath needs a last name, so a dummy one is added and cut off again: "C:\SYSTEM\"
    // becomes "C:\SYSTEM\\X", whose empty part is skipped, and the host path loses its "/X". The
    // NUL is cut first, or ResolvePath would drop the dummy along with it.
    std::string probe(dos_folder.substr(0, dos_folder.find('\0')));
    probe += "\\X";
    if (!ResolvePath(probe, true, host, error))
        return false;
    host.erase(host.rfind('/'));
    return true;
}

// Null for the standard handles 0 to 4 as well as for closed or out-of-range ones, so callers must
// serve the devices before asking.
OpenFileEntry* FileHandle(std::uint16_t handle)
{
    if (handle < FirstFileHandle || handle >= HandleCount || Handles[handle].fd < 0)
        return nullptr;
    return &Handles[handle];
}

void CloseAllFiles()
{
    for (OpenFileEntry& entry : Handles) {
        if (entry.fd >= 0)
            drive::Close(entry.fd);
        entry = {};
    }
}

} // namespace

namespace drive {

namespace {

// With the "~" and seven letters this makes a name of eight characters plus extension, which fits
// the DOS 8.3 form.
constexpr std::string_view TemporaryExtension = ".$$$";
constexpr std::size_t TemporaryLetters = 7;
constexpr std::string_view TemporaryAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
// The 35 bits of the letters: the run id, the attempt, the check.
constexpr int AttemptShift = 22;
// The attempt has the three bits 22 to 24 and the check the ten bits 25 to 34, which together with
// the id fill seven letters of five bits.
constexpr int CheckShift = 25;
constexpr std::uint64_t CheckMask = (1U << 10) - 1;

// The product wraps at 64 bits by design. TemporaryName and TemporaryOwner must use the same
// formula, or names already on the disk are no longer recognised.
std::uint64_t TemporaryCheck(std::uint64_t id_and_attempt)
{
    std::uint64_t x = (id_and_attempt + 0x6E756D6F7261ULL) * 0x9E3779B97F4A7C15ULL;
    return (x ^ (x >> 29) ^ (x >> 47)) & CheckMask;
}

} // namespace

std::string TemporaryName(std::uint32_t run_id, unsigned attempt)
{
    std::uint64_t id_and_attempt =
        (run_id % RunIdLimit) | std::uint64_t{attempt % TemporaryAttempts} << AttemptShift;
    std::uint64_t check = TemporaryCheck(id_and_attempt);
    // An id out of range is reduced to fit, which could match another run's id. Flipping one check
    // bit makes TemporaryOwner refuse such a name.
    if (run_id >= RunIdLimit)
        check ^= 1; // never taken for one of the run's own
    std::uint64_t bits = id_and_attempt | check << CheckShift;
    std::string name = "~";
    // The lowest five bits come first: if the bits were 37, the first letter would be '5' (37 &
    // 31) and the second '1' (37 >> 5).
    for (std::size_t i = 0; i < TemporaryLetters; ++i, bits >>= 5)
        name += TemporaryAlphabet[bits & 31];
    name += TemporaryExtension;
    return name;
}

bool TemporaryOwner(std::string_view name, std::uint32_t& run_id)
{
    // The length, 12 characters, is tested first, which keeps every index below in range.
    if (name.size() != 1 + TemporaryLetters + TemporaryExtension.size() || name[0] != '~' ||
        !name.ends_with(TemporaryExtension))
        return false;
    std::uint64_t bits = 0;
    // Reads the letters from the last to the first, as the lowest bits were written first; index 0
    // is the "~". Lower-case letters are not in the alphabet and refuse the name.
    for (std::size_t i = TemporaryLetters; i > 0; --i) {
        std::size_t letter = TemporaryAlphabet.find(name[i]);
        if (letter == std::string_view::npos)
            return false;
        bits = bits << 5 | letter;
    }
    std::uint64_t id_and_attempt = bits & ((1ULL << CheckShift) - 1);
    // Only 35 bits were read, so the shift leaves exactly the ten check bits.
    if ((bits >> CheckShift) != TemporaryCheck(id_and_attempt))
        return false;
    // The attempt lies above the id, so the remainder removes it as long as RunIdLimit divides 1
    // << 22.
    run_id = static_cast<std::uint32_t>(id_and_attempt % RunIdLimit);
    return true;
}

} // namespace drive

namespace {

// The top of an ordinary PC's ROM: padding, the reset jump, the BIOS date
// and the model byte.
constexpr std::array<std::uint8_t, 26> PcRomTop = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEA, 0x5B, 0xE0,
    0x00, 0xF0, '0',  '1',  '/',  '1',  '0',  '/',  '8',  '6',  0x00, 0xFC, 0x00};
constexpr std::array<std::uint8_t, 7> PortfolioSignature = {'(', 'C', ')', ' ', 'D', 'I', 'P'};

} // namespace

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------

void RunStartUp(const StartInfo& info)
{
    // State from an earlier start in the same process is dropped first, its open files included.
    CloseAllFiles();
    CurrentExitProc = nullptr;
    IdleProcedure = nullptr;
    Exiting = false;
    Detached = false;
    EndText.clear();
    EnvironmentBlock.assign(info.environment.begin(), info.environment.end());
    OwnPath = "C:\\" + UpperCase(info.name) + ".EXE";
    // DOS keeps the tail in 128 bytes with a length byte and a closing carriage return, which
    // leaves 126 for the text.
    Tail = std::string(info.command_tail.substr(0, 126));
    DriveFolder = info.drive_c.empty() ? drive::DefaultFolder() : std::string(info.drive_c);
    DriveReady = false;
    Portfolio = info.portfolio;
    HideX87 = info.hide_x87;
    // Only a Portfolio makes the drive folder at start-up, since it needs SYSTEM to be there;
    // otherwise the folder waits for the first file call.
    if (Portfolio && EnsureDrive() && drive::FindEntry(DriveFolder, "SYSTEM", true).empty())
        drive::MakeFolders(DriveFolder + "/SYSTEM");
    // This copy must come before the loop below, or FinalExitStep would put back the run time's
    // handlers instead of the original ones.
    for (int v = 0; v < 256; ++v)
        StartVectors[v] = GetVector(static_cast<std::uint8_t>(v));
    for (std::size_t i = 0; i < RunTimeVectorList.size(); ++i) {
        SavedRunTimeVectors[i] = GetVector(RunTimeVectorList[i]);
        SetVector(RunTimeVectorList[i], RunTimeHandler(RunTimeVectorList[i]));
    }
}

namespace {

// Before a back end is chosen: no screen to show, the process simply ends.
[[noreturn]] void PlainEnd(std::uint8_t code)
{
    std::exit(code);
}

} // namespace

void StartProgram(std::string_view name, int argc, char** argv, [[maybe_unused]] HostMode mode)
{
    OpenClosedStandardHandles();
    // Gives EndProgram a way to end the process should something fail while the real back end is
    // being attached.
    Backend plain;
    plain.end_process = PlainEnd;
    InitMachine(plain);
    if (mode == HostMode::Plain) {
        AttachPlain();
    } else {
#ifdef __EMSCRIPTEN__
        AttachBrowser();
#else
        // Being a child is tried first, then the terminal, and the plain streams are the last
        // resort, also when AttachTerminal refuses.
        if (!TryAttachChild()) {
#ifdef _WIN32
            bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
#else
            // Standard output that is no terminal gets a log; the session is
            // drawn on the controlling terminal (AttachTerminal).
            bool terminal = isatty(STDIN_FILENO) == 1;
#endif
            if (!terminal || !AttachTerminal(mode == HostMode::Lines))
                AttachStreams();
        }
#endif
    }
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
#ifdef _WIN32
        // Windows keeps the names as they were set ("ComSpec"); DOS programs
        // look for them in upper case, as COMMAND.COM stores them.
        std::string& text = environment.back();
        // Only the name is changed: "ComSpec=C:\Dir" becomes "COMSPEC=C:\Dir", the value keeping
        // its case.
        text = UpperCase(text.substr(0, text.find('='))) + text.substr(text.find('='));
#endif
    }
    // The words are joined by single blanks, so the host's quoting is lost: the arguments "A" and
    // "B C" give the tail "A B C".
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    const char* machine = std::getenv("NUMORA_MACHINE");
    StartInfo info;
    info.name = name;
    info.environment = environment;
    info.command_tail = tail;
    info.portfolio = machine != nullptr && std::strcmp(machine, "portfolio") == 0;
    // RunStartUp copies the name, tail and environment into its own storage, so these locals may
    // end with this function.
    RunStartUp(info);
}

void SwapVectors()
{
    // A plain exchange, so calls belong in pairs: the first brings back the handlers found at
    // start-up, the second the run time's.
    for (std::size_t i = 0; i < RunTimeVectorList.size(); ++i) {
        InterruptHandler current = GetVector(RunTimeVectorList[i]);
        SetVector(RunTimeVectorList[i], SavedRunTimeVectors[i]);
        SavedRunTimeVectors[i] = current;
    }
}

void SetIdleProcedure(ExitProcedure proc)
{
    IdleProcedure = proc;
}

ExitProcedure GetExitProc()
{
    return CurrentExitProc;
}
void SetExitProc(ExitProcedure proc)
{
    CurrentExitProc = proc;
}

std::uint8_t& ExitCode()
{
    return EndingCode;
}

void WriteAtEnd(std::string_view text)
{
    // Texts add up in call order and are written by EndProgram after detach.
    EndText += text;
}

void Terminate(std::uint8_t code)
{
    EndProgram(code, false);
}
void RunTimeError(std::uint8_t code)
{
    EndProgram(code, true);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool CreateFile(std::string_view path, std::uint8_t attribute, std::uint16_t& ax)
{
    std::string host;
    if (!ResolvePath(path, true, host, ax))
        return true;
    // The handle is found before the file is opened, because opening with Replace would already
    // have emptied an existing file when the table turned out to be full.
    std::uint16_t handle = 0;
    if (!FreeHandle(handle, ax))
        return true;
    int fd = drive::Open(host, drive::Access::ReadWrite, drive::Creation::Replace);
    bool created = TakeHandle(handle, fd, true, true, ax);
    // Bit 0 is the DOS read-only attribute. It is applied after the open, so this handle can still
    // write to the new file.
    if (!created && (attribute & 0x01) != 0)
        drive::MakeReadOnly(host);
    return created;
}

bool CreateTempFile(std::string& path, std::uint16_t& ax)
{
    std::string folder = path.substr(0, path.find('\0'));
    std::string host;
    if (!ResolveFolder(folder, host, ax))
        return true;
    // "C:\TMP" needs a separator before the name; an empty folder, "C:" and a path that ends in a
    // slash do not.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && folder.back() != ':')
        folder += '\\';
    std::uint16_t handle = 0;
    if (!FreeHandle(handle, ax))
        return true;
    std::string name;
    int fd = drive::CreateTemporary(host, name);
    if (TakeHandle(handle, fd, true, true, ax))
        return true;
    // The caller's path changes only on success; on failure it still holds the folder.
    path = folder + name;
    return false;
}

bool OpenFile(std::string_view path, std::uint8_t access, std::uint16_t& ax)
{
    // The low three bits select the access and the sharing bits above are ignored: 42h opens for
    // reading and writing.
    int mode = access & 0x07;
    // Refusing 3 to 7 here also keeps the index into Modes in range.
    if (mode > 2) {
        ax = InvalidAccess;
        return true;
    }
    std::string host;
    if (!ResolvePath(path, false, host, ax))
        return true;
    constexpr std::array<drive::Access, 3> Modes = {drive::Access::Read, drive::Access::Write,
                                                    drive::Access::ReadWrite};
    std::uint16_t handle = 0;
    if (!FreeHandle(handle, ax))
        return true;
    int fd = drive::Open(host, Modes[mode], drive::Creation::Existing);
    // Mode 0 may only read, mode 1 only write and mode 2 both; ReadHandle and WriteHandle check
    // these flags themselves.
    return TakeHandle(handle, fd, mode != 1, mode != 0, ax);
}

bool ReadHandle(std::uint16_t handle, std::span<std::uint8_t> buffer, std::uint16_t& ax)
{
    // Without this hook handle 0 falls through to FileHandle, which refuses it as invalid.
    if (handle == 0 && ActiveBackend.handles.read_standard_input != nullptr) {
        int n = ActiveBackend.handles.read_standard_input(
            buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF)));
        ax = n < 0 ? AccessDenied : static_cast<std::uint16_t>(n);
        return n < 0;
    }
    OpenFileEntry* file = FileHandle(handle);
    if (file == nullptr || !file->readable) {
        ax = file == nullptr ? InvalidHandle : AccessDenied;
        return true;
    }
    // The count goes back in the 16-bit ax, so one call reads at most FFFFh bytes.
    long got = drive::Read(file->fd, buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF)));
    if (got < 0) {
        ax = AccessDenied;
        return true;
    }
    ax = static_cast<std::uint16_t>(got);
    return false;
}

bool WriteHandle(std::uint16_t handle, std::span<const std::uint8_t> buffer, std::uint16_t& ax)
{
    std::size_t want = std::min<std::size_t>(buffer.size(), 0xFFFF);
    if (handle == 2 && ActiveBackend.handles.write_standard_error != nullptr) {
        ActiveBackend.handles.write_standard_error(buffer.first(want));
        ax = static_cast<std::uint16_t>(want);
        return false;
    }
    // Standard error joins standard output when it has no hook of its own. With no output hook
    // either, the bytes are dropped but still reported as written.
    if (handle == 1 || handle == 2) {
        if (ActiveBackend.handles.write_standard_output != nullptr)
            ActiveBackend.handles.write_standard_output(buffer.first(want));
        ax = static_cast<std::uint16_t>(want);
        return false;
    }
    OpenFileEntry* file = FileHandle(handle);
    if (file == nullptr || !file->writable) {
        ax = file == nullptr ? InvalidHandle : AccessDenied;
        return true;
    }
    if (want == 0) { // a write of nothing sets the file's size to the position
        if (!drive::Truncate(file->fd)) {
            ax = AccessDenied;
            return true;
        }
        ax = 0;
        return false;
    }
    // A full disk gives the shorter count, as DOS reports it.
    ax = static_cast<std::uint16_t>(std::max(drive::Write(file->fd, buffer.first(want)), 0L));
    // A failed write also ends here: its negative result was raised to 0, so the caller must
    // compare the count with what it asked for.
    return false;
}

bool CloseHandle(std::uint16_t handle)
{
    OpenFileEntry* file = FileHandle(handle);
    // The standard handles are not in the table, so closing one of them reports failure.
    if (file == nullptr)
        return true;
    drive::Close(file->fd);
    *file = {};
    return false;
}

bool CommitFile(std::uint16_t handle)
{
    OpenFileEntry* file = FileHandle(handle);
    return file == nullptr || !drive::Commit(file->fd);
}

bool RenameFile(std::string_view from, std::string_view to, std::uint16_t& ax)
{
    std::string host_from;
    std::string host_to;
    // The old name must exist while the new one may be missing. If the old name fails, the new one
    // is not looked at and ax keeps the first error.
    if (!ResolvePath(from, false, host_from, ax) || !ResolvePath(to, true, host_to, ax))
        return true;
    if (!drive::Rename(host_from, host_to)) {
        ax = ErrorFromErrno();
        return true;
    }
    return false;
}

bool DeleteFile(std::string_view path, std::uint16_t& ax)
{
    std::string host;
    if (!ResolvePath(path, false, host, ax))
        return true;
    if (!drive::Delete(host)) {
        ax = ErrorFromErrno();
        return true;
    }
    return false;
}

std::span<const std::string> Environment()
{
    // The span is valid until the next RunStartUp, which refills the block.
    return EnvironmentBlock;
}
std::string_view ProgramPath()
{
    return OwnPath;
}
std::string_view CommandTail()
{
    return Tail;
}

// ---------------------------------------------------------------------------
// Machine bytes
// ---------------------------------------------------------------------------

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset)
{
    // 0040:0017 gives 417h, byte 17h of the BIOS data area. FFFF:0010 gives 100000h, which does
    // not wrap to 0 but reads as 0 like other unmapped memory.
    std::uint32_t linear = segment * 16u + offset;
    if (linear >= 0x400 && linear < 0x500)
        return BiosDataByte(static_cast<std::uint16_t>(linear - 0x400));
    // The 26 bytes of PcRomTop end exactly at FFFFFh: the model byte at F000:FFFE has index 24.
    constexpr std::uint32_t RomTop = 0xFFFE6;
    if (linear >= RomTop && linear <= 0xFFFFF) {
        std::uint32_t index = linear - RomTop;
        // The signature covers the first seven bytes only; from index 7 on a Portfolio shows the
        // ordinary ROM bytes.
        if (Portfolio && index < PortfolioSignature.size())
            return PortfolioSignature[index];
        return PcRomTop[index];
    }
    return 0;
}

// OUT F0h clears the coprocessor's busy latch on a PC; the host's coprocessor
// has none, so ports are accepted and have no effect.
void PortOut(std::uint16_t, std::uint8_t) {}

// False where long double is the same as double (53 bits) or a quad format (113 bits), and where
// the start information hides the coprocessor.
bool HostHasX87()
{
    // The x87's extended format is the only long double with a 64-bit
    // significand.
    return std::numeric_limits<long double>::digits == 64 && !HideX87;
}

} // namespace numora::dosio
