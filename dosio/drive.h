// Internal to dosio: drive C: on the host. dos.cpp keeps the DOS side of the
// file services (handles, DOS paths, DOS error codes); these calls are the
// host's side, one set per host: drive_posix.cpp (the POSIX file calls, also
// those of the browser's in-memory file system) with drive_unix.cpp or
// drive_browser.cpp for what differs between those two, and
// drive_windows.cpp (the wide API). Paths are host paths in UTF-8 with '/'
// between names. A call that fails sets errno (ENOENT, ENOTDIR, EMFILE,
// EEXIST, EACCES for anything else).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace numora::dosio::drive {

// The folder drive C: stands for when the start-up names none; empty when no
// folder can be named (drive C: then holds no files; the current directory
// is never taken in its place).
std::string DefaultFolder();
// Creates folder `path` and its parents; true when `path` is a folder then.
bool MakeFolders(const std::string& path);
// The entry of folder `dir` whose name matches `name` ignoring case (an exact
// match first), only a folder when `want_folder`; empty when there is none.
std::string FindEntry(const std::string& dir, const std::string& name, bool want_folder);
bool IsFolder(const std::string& path);

enum class Access : std::uint8_t { Read, Write, ReadWrite };
enum class Creation : std::uint8_t {
    Existing, // the file must exist
    Replace,  // created, or an existing one emptied
    New,      // created; never an existing name, never through a link
};
// Opens a regular file without waiting on it (a FIFO or a device is refused
// with EACCES, and never blocks the open): its descriptor, or -1.
int Open(const std::string& path, Access access, Creation creation);
// Reads until `buffer` is full or the file ends: the count, or -1.
long Read(int fd, std::span<std::uint8_t> buffer);
// Writes `bytes`: the count written (shorter when the disk is full), or -1
// when nothing could be written.
long Write(int fd, std::span<const std::uint8_t> bytes);
// Sets the file's size to its current position.
bool Truncate(int fd);
void Close(int fd);
// The file's data reaches the disk (the browser's storage).
bool Commit(int fd);
// Replaces `to` (the entry, never what a link there points to) by `from` in
// one step; the folder's entries reach the disk. The file takes the
// permission bits of the one it replaces; a read-only `to` is refused with
// EACCES.
bool Rename(const std::string& from, const std::string& to);
// Removes the file; a folder is refused with EACCES.
bool Delete(const std::string& path);
// Gives the file the DOS read-only attribute.
bool MakeReadOnly(const std::string& path);

// Creates a new temporary file in `folder` ("~" + seven letters + ".$$$",
// a name no file there had), after removing those a run of this program
// made and left behind when it ended: its descriptor with `name` set, or -1.
int CreateTemporary(const std::string& folder, std::string& name);

// The DOS side's temporary names, for the hosts (dos.cpp). A name carries
// the id of the run that made it (below RunIdLimit), one of
// TemporaryAttempts numbers and a check of both, in the seven letters (0-9,
// A-V) of "~XXXXXXX.$$$".
constexpr std::uint32_t RunIdLimit = 1U << 22;
constexpr unsigned TemporaryAttempts = 8;
// An id at RunIdLimit or above gives a name that never passes the check.
std::string TemporaryName(std::uint32_t run_id, unsigned attempt);
// The run id of a name TemporaryName made; false for any other name.
bool TemporaryOwner(std::string_view name, std::uint32_t& run_id);
// A temporary file younger than this is never removed, whatever its run id
// says (the run may be one this host cannot see).
constexpr long long StaleTemporarySeconds = 60;

// The hosts' runs: this run's id, and whether the run with that id still
// runs (on a POSIX host the process id; in the browser the page's own).
std::uint32_t OwnRunId();
bool RunAlive(std::uint32_t run_id);
// The last step of a rename on a POSIX host: the folder's entries reach the
// disk (drive_unix.cpp) or the browser's storage (drive_browser.cpp).
void RenameDone(const std::string& from, const std::string& to);

} // namespace numora::dosio::drive
