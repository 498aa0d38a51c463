// Internal to dosio: the browser back end (WebAssembly builds only).
#pragma once

#include <string>

namespace numora::dosio {

// The folder of the in-memory file system that holds drive C: (kept in IndexedDB).
extern const char* const BrowserDrive;
// Resets the machine, attaches it to the page and loads drive C: from the
// browser's storage before the program reads its state.
void AttachBrowser();
// Stores the bytes of the open file `fd` in the browser's storage, in a
// transaction issued before returning (fsync would store the whole drive);
// false when it could not be issued. Transactions commit in the order they
// were issued, without the program waiting for them: a page closed right
// after a save still gets every step of it.
bool PersistFile(int fd);
// Stores a rename on drive C: (`to` with its bytes, `from` gone) in one
// transaction, as PersistFile does; false when it could not be issued.
bool PersistRename(const std::string& from, const std::string& to);

} // namespace numora::dosio
