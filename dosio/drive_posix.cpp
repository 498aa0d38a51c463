// Drive C: through the POSIX file calls, on a POSIX host and in the browser
// (whose in-memory file system has the same calls). What differs between the
// two (the folder, and how data reaches the disk) is in drive_unix.cpp and
// drive_browser.cpp.
#include "dosio/drive.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace numora::dosio::drive {

namespace {

// Bits that differ between processes and between calls (process id, clock,
// a counter), mixed so that every letter of a name depends on all.
std::uint64_t UniqueBits()
{
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = (static_cast<std::uint64_t>(getpid()) << 40) ^
                      static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (++counter << 56);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Removes the temporary files of `folder` that a killed process left
// behind, so they never pile up. A link of that name goes, never its target;
// a file being written now is young and stays.
void RemoveStaleTemporaries(const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    time_t now = time(nullptr);
    while (dirent* entry = readdir(listing)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        std::string file = folder + "/" + entry->d_name;
        struct stat info {};
        if (lstat(file.c_str(), &info) == 0 && now - info.st_mtime > StaleTemporarySeconds)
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

int CreateTemporary(const std::string& folder, std::string& name)
{
    RemoveStaleTemporaries(folder);
    constexpr int Tries = 16;
    for (int i = 0; i < Tries; ++i) {
        name = TemporaryName(UniqueBits());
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
