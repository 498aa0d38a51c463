// Windows host services for the DOS file services and drive C:. dos.cpp is
// written against the POSIX calls; on Windows this header gives the same
// calls in the dosio namespace (found before the C run time's narrow ones),
// backed by the wide API: names are UTF-8 on the dosio side and UTF-16 on
// the host, files are binary and not inherited, a rename replaces its target
// in one step and reaches the disk before it returns.
#pragma once

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
// Opening never waits on Windows; a folder cannot be opened as a file (its
// entries reach the disk with the rename's write-through).
#define O_NONBLOCK 0
#define O_DIRECTORY 0
// An exclusive creation (O_EXCL) never opens an existing name, a link
// included, so there is nothing to follow.
#define O_NOFOLLOW 0
#define F_GETFL 3
#define F_SETFL 4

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

// Drive C: on Windows: NUMORA_DRIVE_C, else %LOCALAPPDATA%\Numora, with '/'
// as the separator; empty when neither is set (no files are kept then,
// never in the current folder).
std::string WindowsDriveFolder();

// What dos.cpp reads of a file's status (the mode bits of <sys/stat.h>).
struct stat {
    unsigned st_mode = 0;
    long long st_size = 0;
    long long st_mtime = 0;
};

// 1 for a console, 0 otherwise (the run time's answer is any nonzero).
int isatty(int fd);
int open(const char* path, int flags, int mode = 0);
int stat(const char* path, struct stat* info);
int fstat(int fd, struct stat* info);
// Windows links are followed as by stat.
int lstat(const char* path, struct stat* info);
// F_GETFL / F_SETFL only, which have nothing to change: 0.
int fcntl(int fd, int command, ...);
// A folder that exists already fails with EEXIST (a drive root included).
int mkdir(const char* path, int mode);
int chmod(const char* path, int mode);
int unlink(const char* path);
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
int rename(const char* from, const char* to);
// FlushFileBuffers on the descriptor's handle.
int fsync(int fd);

// A folder listing; d_name is UTF-8.
struct dirent {
    std::string d_name_text;
    const char* d_name = "";
};
struct DIR;
DIR* opendir(const char* path);
dirent* readdir(DIR* folder);
int closedir(DIR* folder);

} // namespace numora::dosio
