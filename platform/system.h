// Process-level services: the single-instance lock, the private temporary
// directory, opening documents with the desktop's default program.
#pragma once

#include <string>

namespace kit {

// Takes an advisory lock on a file in the config dir. Returns false when
// another engine holds it.
bool AcquireInstanceLock(const std::string& name);
void ReleaseInstanceLock();

// The engine's private temporary directory (mkdtemp), made on first use and
// removed with its contents at exit. Ends with "/".
std::string TempDirectory();
void RemoveTempDirectory();

// Opens a document or address with xdg-open, passing the text as one
// argument (no shell). Returns 0 when the program could be started.
int OpenDocument(const std::string& utf8Target);

}  // namespace kit
