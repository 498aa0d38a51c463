// Windows host services shared by the Windows files of dosio: the wide API
// behind the calls of host_windows.h.
#include "dosio/host_windows.h"

#include <cerrno>
#include <cstdlib>
#include <io.h>
#include <windows.h>

namespace numora::dosio {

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

int fstat(int fd, struct stat* info)
{
    struct _stat64 host {};
    return FromHostStatus(_fstat64(fd, &host), host, info);
}

} // namespace numora::dosio
