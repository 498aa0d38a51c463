// Drive C: on Windows: NUMORA_DRIVE_C, else %LOCALAPPDATA%\Numora, through
// the wide API. Names are UTF-8 on the dosio side and UTF-16 on the host;
// files are binary and not inherited; a rename replaces its target in one
// step and reaches the disk before it returns.
#include "dosio/drive.h"
#include "dosio/host_windows.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace numora::dosio::drive {

namespace {

void SetErrnoFromLastError()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        errno = ENOTDIR;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        errno = EEXIST;
        break;
    default:
        errno = EACCES;
        break;
    }
}

bool IsWideFolder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Calls `visit` with each entry of `folder` (its find data) until it
// returns true.
template <typename Visit> void ForEachEntry(const std::string& folder, Visit visit)
{
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((WidePath(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (visit(data))
            break;
    } while (FindNextFileW(find, &data) != 0);
    FindClose(find);
}

// 100-ns file time ticks in a second.
constexpr std::uint64_t TicksPerSecond = 10'000'000;

// Removes the temporary files of `folder` that a run of this program made
// and left behind when it ended, so that they never pile up: only a file
// (no folder, no link) whose name checks out, older than a minute, whose
// process is gone.
void RemoveStaleTemporaries(const std::string& folder)
{
    FILETIME now_time{};
    GetSystemTimeAsFileTime(&now_time);
    std::uint64_t now =
        (static_cast<std::uint64_t>(now_time.dwHighDateTime) << 32) | now_time.dwLowDateTime;
    constexpr DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
        std::string name = Utf8Path(data.cFileName);
        std::uint64_t written =
            (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime;
        std::uint32_t run_id = 0;
        if (TemporaryOwner(name, run_id) && (data.dwFileAttributes & NotAFile) == 0 &&
            now > written + StaleTemporarySeconds * TicksPerSecond && !RunAlive(run_id))
            DeleteFileW(WidePath(folder + "/" + name).c_str());
        return false;
    });
}

} // namespace

std::string DefaultFolder()
{
    std::string folder;
    if (const wchar_t* drive = _wgetenv(L"NUMORA_DRIVE_C"); drive != nullptr && *drive != 0)
        folder = Utf8Path(drive);
    else if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != 0)
        folder = Utf8Path(local) + "\\Numora";
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    return folder;
}

bool MakeFolders(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        // A part that exists already (a drive root included) is passed over.
        CreateDirectoryW(WidePath(path.substr(0, i)).c_str(), nullptr);
    }
    return IsFolder(path);
}

bool IsFolder(const std::string& path)
{
    return IsWideFolder(WidePath(path));
}

std::string FindEntry(const std::string& dir, const std::string& name, bool want_folder)
{
    std::wstring wide = WidePath(dir + "/" + name);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (!want_folder || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0))
        return name;
    std::wstring wide_name = WidePath(name);
    std::string found;
    ForEachEntry(dir, [&](const WIN32_FIND_DATAW& data) {
        if (_wcsicmp(data.cFileName, wide_name.c_str()) != 0 ||
            (want_folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0))
            return false;
        found = Utf8Path(data.cFileName);
        return true;
    });
    return found;
}

int Open(const std::string& path, Access access, Creation creation)
{
    constexpr int AccessFlags[] = {_O_RDONLY, _O_WRONLY, _O_RDWR};
    // An exclusive creation never opens an existing name, a link included.
    constexpr int CreationFlags[] = {0, _O_CREAT | _O_TRUNC, _O_CREAT | _O_EXCL};
    int flags = AccessFlags[static_cast<int>(access)] | CreationFlags[static_cast<int>(creation)];
    int fd = _wopen(WidePath(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return -1;
    struct _stat64 info {};
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

long Read(int fd, std::span<std::uint8_t> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        int n = _read(fd, buffer.data() + got, static_cast<unsigned>(buffer.size() - got));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

long Write(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        int n = _write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (n <= 0)
            break; // disk full: the shorter count
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool Truncate(int fd)
{
    long long here = _lseeki64(fd, 0, SEEK_CUR);
    return here >= 0 && _chsize_s(fd, here) == 0;
}

void Close(int fd)
{
    _close(fd);
}

bool Commit(int fd)
{
    HANDLE handle = HostHandle(fd);
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool Rename(const std::string& from, const std::string& to)
{
    DWORD attributes = GetFileAttributesW(WidePath(to).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES; // a read-only file is not replaced
        return false;
    }
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    SetErrnoFromLastError();
    return false;
}

bool Delete(const std::string& path)
{
    std::wstring wide = WidePath(path);
    if (IsWideFolder(wide)) {
        errno = EACCES;
        return false;
    }
    if (DeleteFileW(wide.c_str()))
        return true;
    SetErrnoFromLastError();
    return false;
}

bool MakeReadOnly(const std::string& path)
{
    return _wchmod(WidePath(path).c_str(), _S_IREAD) == 0;
}

int CreateTemporary(const std::string& folder, std::string& name)
{
    RemoveStaleTemporaries(folder);
    for (unsigned attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        name = TemporaryName(OwnRunId(), attempt);
        std::string path = folder;
        path += '/';
        path += name;
        int fd = Open(path, Access::ReadWrite, Creation::New);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Process ids are multiples of four; one that is not gets an id whose names
// are never removed.
std::uint32_t OwnRunId()
{
    DWORD pid = GetCurrentProcessId();
    return pid % 4 == 0 ? static_cast<std::uint32_t>(pid / 4) : RunIdLimit;
}

bool RunAlive(std::uint32_t run_id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, run_id * 4);
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    bool alive = GetExitCodeProcess(process, &code) == 0 || code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
}

} // namespace numora::dosio::drive
