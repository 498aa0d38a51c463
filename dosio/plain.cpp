// Plain attachment (a batch run, a usage text): no keys and no screen. DOS
// handle 0 reads standard input or a host file, handles 1 and 2 write
// standard output and standard error, and what reaches the console (a
// run-time error, the coprocessor refusal) goes to standard error as text.
#include "dosio/machine.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include "dosio/host_windows.h"
#endif

namespace numora::dosio {

namespace {

int InputFd = STDIN_FILENO;

int ReadInput(std::span<std::uint8_t> buffer)
{
    ssize_t n = read(InputFd, buffer.data(), buffer.size());
    return n < 0 ? -1 : static_cast<int>(n);
}

// Here a reader that went away loses output like any failure: it is noted.
// A write that a Ctrl-C ended is no failure (the program stops for it).
void WriteStandard(int fd, std::span<const std::uint8_t> bytes)
{
    const int error = WriteFully(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (error != EINTR)
        NoteWriteFailure(fd, error);
}

void WriteOutput(std::span<const std::uint8_t> bytes)
{
    WriteStandard(STDOUT_FILENO, bytes);
}

void WriteError(std::span<const std::uint8_t> bytes)
{
    WriteStandard(STDERR_FILENO, bytes);
}

// A console row as UTF-8 on standard error.
void ConsoleRow(const std::uint8_t* cells, int columns)
{
    std::string text;
    for (char ch : RowText(cells, columns)) {
        const Utf8Glyph& glyph = Cp437Utf8[static_cast<std::uint8_t>(ch)];
        text.append(glyph.bytes.data(), glyph.length);
    }
    text += '\n';
    WriteFully(STDERR_FILENO, text.data(), text.size());
}

void FinalConsoleRows()
{
    const std::uint8_t* page = ActivePageBytes();
    std::size_t row_bytes = static_cast<std::size_t>(Video.columns) * 2;
    int last = Video.rows - 1;
    while (last >= 0 && RowTextLength(page + last * row_bytes, Video.columns) == 0)
        --last;
    for (int row = 0; row <= last; ++row)
        ConsoleRow(page + row * row_bytes, Video.columns);
    ReportWriteFailure();
}

} // namespace

void AttachPlain()
{
    Backend backend;
    backend.handles.read_standard_input = ReadInput;
    backend.handles.write_standard_output = WriteOutput;
    backend.handles.write_standard_error = WriteError;
    backend.screen.row_scrolled_off = ConsoleRow;
    backend.exit.begin_exit = BlockHostSignals;
    backend.exit.detach = FinalConsoleRows;
    backend.end_process = EndHostProcess;
    InitMachine(backend);
    ForgetWriteFailures();
#ifndef _WIN32
    EndWritesOnBreak();
#endif
    // A reader that went away loses the rest of the output (the program
    // sees it in StandardOutputFailed); the run still ends through its exit
    // path.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    InstallHostSignals();
}

bool RedirectStandardInput(const char* path, std::string& reason)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (InputFd != STDIN_FILENO)
        close(InputFd);
    InputFd = fd;
    return true;
}

} // namespace numora::dosio
