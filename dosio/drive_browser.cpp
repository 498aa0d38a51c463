// Drive C: in the browser: a folder of the in-memory file system that the
// page keeps in IndexedDB; each step of a save is handed to the database as
// it is made.
#ifdef __EMSCRIPTEN__

#include "dosio/browser.h"
#include "dosio/drive.h"

#include <cstdio>

namespace numora::dosio::drive {

std::string DefaultFolder()
{
    return BrowserDrive;
}

bool Commit(int fd)
{
    return PersistFile(fd);
}

bool Rename(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    // The save's commit point, stored after the file's own. No fsync of the
    // folder: there it stores the whole drive and waits for the page.
    PersistRename(from, to);
    return true;
}

} // namespace numora::dosio::drive

#endif
