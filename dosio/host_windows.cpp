// Windows host services for the DOS file services: the wide API behind the
// POSIX-shaped calls of host_windows.h.
#include "dosio/host_windows.h"

#include <cerrno>
#include <cstdlib>
#include <io.h>
#include <windows.h>

namespace numora::dosio {

namespace {

// Missing names and missing folders stay apart: an absent file gives ENOENT, a path whose parent
// is absent gives ENOTDIR. A code not listed here, such as a sharing violation, comes out as
// EACCES.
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

bool IsFolder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
    // test a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

std::wstring WidePath(std::string_view utf8)
{
    // The conversion call reports a length of zero as an error, so empty text returns early.
    if (utf8.empty())
        return {};
    int size = static_cast<int>(utf8.size());
    // The first call only measures. With an explicit length no terminator is counted: the two
    // bytes C3 A9 give n = 1.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string Utf8Path(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    int size = static_cast<int>(wide.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string BreakEventName(const std::string& channel_name)
{
    std::string name = "Local\\numora-break-";
    std::size_t cut = channel_name.find_last_of('\\');
    return name + channel_name.substr(cut == std::string::npos ? 0 : cut + 1);
}

// The descriptor still owns the handle; callers must not close it.
void* HostHandle(int fd)
{
    // The run time hands its handles out as integers.
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); // NOLINT(performance-no-int-to-ptr)
}

std::string WindowsDriveFolder()
{
    std::string folder;
    // A variable that is set but empty counts as unset.
    if (const wchar_t* drive = _wgetenv(L"NUMORA_DRIVE_C"); drive != nullptr && *drive != 0)
        folder = Utf8Path(drive);
    else if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != 0)
        folder = Utf8Path(local) + "\\Numora";
    // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so this bytewise swap cannot
    // hit one.
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    return folder;
}

int isatty(int fd)
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only on console handles, so files, pipes and the NUL device give 0.
    return GetConsoleMode(HostHandle(fd), &mode) ? 1 : 0;
}

int open(const char* path, int flags, int mode)
{
    // Without _O_BINARY the run time would translate line ends and take 1Ah as end of file when
    // reading.
    return _wopen(WidePath(path).c_str(), flags | _O_BINARY, mode);
}

namespace {

// On failure info stays untouched and errno is the one the run time set.
int FromHostStatus(int result, const struct _stat64& host, struct stat* info)
{
    if (result != 0)
        return -1;
    info->st_mode = host.st_mode;
    info->st_size = host.st_size;
    info->st_mtime = host.st_mtime;
    return 0;
}

} // namespace

int stat(const char* path, struct stat* info)
{
    struct _stat64 host {};
    // host is passed by reference, so the helper reads it after _wstat64 has filled it.
    return FromHostStatus(_wstat64(WidePath(path).c_str(), &host), host, info);
}

int fstat(int fd, struct stat* info)
{
    struct _stat64 host {};
    return FromHostStatus(_fstat64(fd, &host), host, info);
}

int lstat(const char* path, struct stat* info)
{
    return stat(path, info);
}

int fcntl(int /*fd*/, int /*command*/, ...)
{
    return 0;
}

int mkdir(const char* path, int /*mode*/)
{
    std::wstring wide = WidePath(path);
    if (CreateDirectoryW(wide.c_str(), nullptr))
        return 0;
    // Creating a drive root can fail with access denied; the folder test turns that into EEXIST.
    if (IsFolder(wide) || GetLastError() == ERROR_ALREADY_EXISTS)
        errno = EEXIST;
    else
        SetErrnoFromLastError();
    return -1;
}

int chmod(const char* path, int mode)
{
    // Windows honours only the owner's write bit: 0444 makes the file read-only, 0644 makes it
    // writable.
    return _wchmod(WidePath(path).c_str(), mode);
}

int unlink(const char* path)
{
    return _wunlink(WidePath(path).c_str());
}

int rename(const char* from, const char* to)
{
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    SetErrnoFromLastError();
    return -1;
}

int fsync(int fd)
{
    HANDLE handle = HostHandle(fd);
    // A bad descriptor yields INVALID_HANDLE_VALUE; it and a failed flush both report EIO.
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// The listing runs one entry ahead: while have_entry is true, data holds the entry that the next
// readdir returns.
struct DIR {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool have_entry = false;
    dirent entry;
};

DIR* opendir(const char* path)
{
    std::wstring pattern = WidePath(path) + L"\\*";
    auto* folder = new DIR;
    folder->find = FindFirstFileW(pattern.c_str(), &folder->data);
    if (folder->find == INVALID_HANDLE_VALUE) {
        // errno is set before the delete, which could change the last error.
        SetErrnoFromLastError();
        delete folder;
        return nullptr;
    }
    // FindFirstFileW has already fetched the first entry.
    folder->have_entry = true;
    return folder;
}

dirent* readdir(DIR* folder)
{
    if (!folder->have_entry)
        return nullptr;
    // The name is copied out before FindNextFileW overwrites data. The returned entry lives in the
    // DIR, so its d_name lasts until the next readdir or closedir.
    folder->entry.d_name_text = Utf8Path(folder->data.cFileName);
    folder->entry.d_name = folder->entry.d_name_text.c_str();
    folder->have_entry = FindNextFileW(folder->find, &folder->data) != 0;
    return &folder->entry;
}

int closedir(DIR* folder)
{
    FindClose(folder->find);
    delete folder;
    return 0;
}

} // namespace numora::dosio
