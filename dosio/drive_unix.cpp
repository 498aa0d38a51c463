// Drive C: on a POSIX host: the folder named by the environment or the
// user's home folder, data flushed to the disk with fsync, and runs that are
// processes.
#ifndef __EMSCRIPTEN__

#include "dosio/drive.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace numora::dosio::drive {

namespace {

// The home folder of user `uid` in the password file. The file is read
// directly: the calculators are linked statically, where the C library's
// look-up would need its shared modules at run time.
std::string PasswordFileHome(uid_t uid)
{
    std::FILE* file = std::fopen("/etc/passwd", "re");
    if (file == nullptr)
        return {};
    std::string home;
    char line[4096];
    while (home.empty() && std::fgets(line, sizeof line, file) != nullptr) {
        // name:password:uid:gid:gecos:home:shell
        std::string_view rest(line, std::strcspn(line, "\n"));
        std::array<std::string_view, 7> fields{};
        std::size_t count = 0;
        for (; count < fields.size(); ++count) {
            std::size_t colon = rest.find(':');
            fields[count] = rest.substr(0, colon);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
        if (count >= 5 && fields[2] == std::to_string(uid))
            home = fields[5];
    }
    std::fclose(file);
    return home;
}

// The user's home folder: HOME, else the password file's entry, each only
// when it is an absolute path (a relative one would name a folder under
// whatever the current directory is); empty when there is none.
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    std::string home = PasswordFileHome(getuid());
    return home.starts_with('/') ? home : std::string();
}

// Flushes the entries of `folder` to the disk (best effort: some file
// systems cannot).
void SyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

std::string DefaultFolder()
{
    if (const char* drive = std::getenv("NUMORA_DRIVE_C"); drive != nullptr && *drive != 0)
        return drive;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return std::string(data) + "/numora";
    std::string home = HomeFolder();
    return home.empty() ? home : home + "/.local/share/numora";
}

bool Commit(int fd)
{
    return fsync(fd) == 0;
}

void RenameDone(const std::string& /*from*/, const std::string& to)
{
    SyncFolder(to.substr(0, to.rfind('/')));
}

std::uint32_t OwnRunId()
{
    return static_cast<std::uint32_t>(getpid());
}

bool RunAlive(std::uint32_t run_id)
{
    // A process of another user still runs (EPERM); only ESRCH says gone.
    return kill(static_cast<pid_t>(run_id), 0) == 0 || errno != ESRCH;
}

} // namespace numora::dosio::drive

#endif
