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

// The local clock, as the save captions show it.
struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
int GetLocalDateTime(LocalDateTime* out);

// Where per-user data lives: $XDG_DATA_HOME/tavo, else ~/.local/share/tavo
// (not created here).
std::string DataHomeDir();

}  // namespace kit
