// Windows host services shared by the Windows files of dosio: UTF-8 names
// on the wide API, host handles, the break event, and the few POSIX calls
// the host-independent files make (plain.cpp, dos.cpp), given in the dosio
// namespace (found before the C run time's narrow ones): names are UTF-8 on
// the dosio side and UTF-16 on the host, files are binary and not inherited.
#pragma once

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif

namespace numora::dosio {

// UTF-8 <-> UTF-16 (invalid sequences become U+FFFD).
std::wstring WidePath(std::string_view utf8);
std::string Utf8Path(std::wstring_view wide);

// Ctrl-Break from another thread (the console's control handler, a parent's
// break event): INT 1Bh now, with the main thread stopped, or held until the
// service in progress is done.
void RaiseHostBreak();

// The name of the event through which a parent passes Ctrl-Break on to the
// child attached over channel `channel_name`.
std::string BreakEventName(const std::string& channel_name);

// The host handle (HANDLE) behind a C run-time descriptor.
void* HostHandle(int fd);

// What plain.cpp reads of a file's status (the mode bits of <sys/stat.h>).
struct stat {
    unsigned st_mode = 0;
    long long st_size = 0;
    long long st_mtime = 0;
};

// 1 for a console, 0 otherwise (the run time's answer is any nonzero).
int isatty(int fd);
int open(const char* path, int flags, int mode = 0);
int fstat(int fd, struct stat* info);

} // namespace numora::dosio
