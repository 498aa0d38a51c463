// Drive C: in the browser: a folder of the in-memory file system that the
// page keeps in IndexedDB; each step of a save is handed to the database as
// it is made. A page is one run.
#ifdef __EMSCRIPTEN__

#include "dosio/browser.h"
#include "dosio/drive.h"

#include <emscripten.h>

namespace numora::dosio::drive {

std::string DefaultFolder()
{
    return BrowserDrive;
}

bool Commit(int fd)
{
    return PersistFile(fd);
}

void RenameDone(const std::string& from, const std::string& to)
{
    // The save's commit point, stored after the file's own. No fsync of the
    // folder: there it stores the whole drive and waits for the page.
    PersistRename(from, to);
}

// Each page has a file system of its own, loaded from the storage at its
// start: a temporary file there that this page did not make was left in the
// storage by a page that ended in the middle of a save.
std::uint32_t OwnRunId()
{
    static const auto id = static_cast<std::uint32_t>(emscripten_random() * (RunIdLimit - 1)) + 1;
    return id;
}

bool RunAlive(std::uint32_t run_id)
{
    return run_id == OwnRunId();
}

} // namespace numora::dosio::drive

#endif
