// The host's standard descriptors: 0, 1 and 2 opened on the null device at
// start when the program was started with one of them closed, so that no
// pipe or file of the program takes its number; and the first failed write
// to standard output or standard error, which the program reports once as
// it ends.
#include "dosio/machine.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace numora::dosio {

namespace {

// Descriptors 0, 1 and 2 that were closed when the program started.
std::array<bool, 3> ClosedAtStartup{};
// The host error of the first failed write to descriptors 1 and 2; 0: none.
std::array<int, 3> WriteFailure{};

} // namespace

void OpenClosedStandardHandles()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        ClosedAtStartup[fd] = true;
        // The lowest free number is `fd` itself, since the lower ones are open.
        int opened = open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
#endif
}

bool ClosedAtStart(int fd)
{
    return fd >= 0 && fd <= 2 && ClosedAtStartup[fd];
}

void NoteWriteFailure(int fd, int error)
{
    if ((fd == 1 || fd == 2) && error != 0 && WriteFailure[fd] == 0)
        WriteFailure[fd] = error;
}

void ForgetWriteFailures()
{
    WriteFailure = {};
}

bool StandardOutputFailed()
{
    return WriteFailure[1] != 0;
}

void ReportWriteFailure()
{
    const int error = WriteFailure[1] != 0 ? WriteFailure[1] : WriteFailure[2];
    if (error == 0)
        return;
    // The program's name from its DOS path, C:\NUMORA.EXE: "numora".
    std::string_view path = ProgramPath();
    path.remove_prefix(std::min(path.size(), path.rfind('\\') + 1));
    path = path.substr(0, path.find('.'));
    char text[160];
    int n = 0;
    for (char c : path.substr(0, 32))
        text[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ": write error: %s\n",
                       std::strerror(error));
    if (WriteFailure[2] == 0)
        WriteFully(2, text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
    if (ExitCode() == 0)
        ExitCode() = 1;
}

} // namespace numora::dosio
