// Drive C: through the POSIX file calls, on a POSIX host and in the browser
// (whose in-memory file system has the same calls). What differs between the
// two (the folder, and how data reaches the disk) is in drive_unix.cpp and
// drive_browser.cpp.
#include "dosio/drive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace numora::dosio::drive {

namespace {

// Removes the temporary files of `folder` that a run of this program made
// and left behind when it ended (killed in the middle of a save), so that
// they never pile up: only a regular file of this user whose name checks
// out, older than a minute, whose run is gone. A link, a FIFO or a user's
// file of such a name stays.
void RemoveStaleTemporaries(const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    time_t now = time(nullptr);
    while (dirent* entry = readdir(listing)) {
        std::uint32_t run_id = 0;
        if (!TemporaryOwner(entry->d_name, run_id))
            continue;
        std::string file = folder + "/" + entry->d_name;
        struct stat info {};
        if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            now - info.st_mtime > StaleTemporarySeconds && !RunAlive(run_id))
            unlink(file.c_str());
    }
    closedir(listing);
}

} // namespace

bool MakeFolders(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return IsFolder(path);
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FindEntry(const std::string& dir, const std::string& name, bool want_folder)
{
    struct stat info {};
    if (stat((dir + "/" + name).c_str(), &info) == 0 && (!want_folder || S_ISDIR(info.st_mode)))
        return name;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return {};
    std::string found;
    while (dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0 &&
            (!want_folder || IsFolder(dir + "/" + entry->d_name))) {
            found = entry->d_name;
            break;
        }
    }
    closedir(listing);
    return found;
}

int Open(const std::string& path, Access access, Creation creation)
{
    constexpr int AccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    constexpr int CreationFlags[] = {0, O_CREAT | O_TRUNC, O_CREAT | O_EXCL | O_NOFOLLOW};
    int flags = AccessFlags[static_cast<int>(access)] | CreationFlags[static_cast<int>(creation)];
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long Read(int fd, std::span<std::uint8_t> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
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
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // disk full: the shorter count
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool Truncate(int fd)
{
    off_t here = lseek(fd, 0, SEEK_CUR);
    return here >= 0 && ftruncate(fd, here) == 0;
}

void Close(int fd)
{
    close(fd);
}

bool Delete(const std::string& path)
{
    if (IsFolder(path)) {
        errno = EACCES;
        return false;
    }
    return unlink(path.c_str()) == 0;
}

bool MakeReadOnly(const std::string& path)
{
    return chmod(path.c_str(), 0444) == 0;
}

bool Rename(const std::string& from, const std::string& to)
{
    struct stat target {};
    if (lstat(to.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
        if ((target.st_mode & S_IWUSR) == 0) {
            errno = EACCES; // a read-only file is not replaced
            return false;
        }
        int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        bool kept = fd >= 0 && fchmod(fd, target.st_mode & 07777) == 0;
        if (fd >= 0)
            close(fd);
        if (!kept)
            return false;
    }
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    RenameDone(from, to);
    return true;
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

} // namespace numora::dosio::drive
