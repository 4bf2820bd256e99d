// Process-level services: the single-instance lock, the private temporary
// directory, quitting on signals, opening documents with the desktop's
// default program.
#pragma once

#include <string>

namespace kit {

// Takes an advisory lock on a file in the config dir. Returns false when
// another engine holds it. When the config dir cannot be made (or holds no
// file), the lock is taken in $XDG_RUNTIME_DIR instead, under a name made
// from the config dir's path; when neither place can hold one the engine
// runs without a lock and says so on stderr.
bool AcquireInstanceLock(const std::string& name);
void ReleaseInstanceLock();
// The lock file in use ("" when none); for tests and messages.
std::string InstanceLockPath();

// The engine's private temporary directory (mkdtemp: $TMPDIR/tavo-XXXXXX),
// made on first use and removed with its contents at exit, or at once when a
// quit signal arrives (InstallQuitSignals). While the engine runs it holds a
// lock on the file ".owner" inside it, so a folder left by a process that
// died can be told from one in use. Ends with "/".
std::string TempDirectory();
void RemoveTempDirectory();
// Removes the temporary directories of engines that are no longer running
// (their ".owner" lock is free); only folders of the current user, and
// never through a link. Returns how many were removed.
int RemoveStaleTempDirectories();

// SIGTERM, SIGINT and SIGHUP: the temporary directory is removed at once
// (in the handler), and the engine is asked to quit (QuitSignalled; the
// kit's PumpMessages reports it as a closed window). A second signal, or an
// engine that has not ended 3 seconds later, ends the process. Signals that
// were ignored when the engine started (nohup) stay ignored.
void InstallQuitSignals();
// The signal that asked to quit, or 0.
int QuitSignalled();
// While held, the quit signals and the 3-second alarm wait: a write that
// must not be cut half-way (the system data at exit) runs to its end, and a
// signal that came meanwhile acts when they are let go.
void HoldQuitSignals();
void ReleaseQuitSignals();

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
// Where per-user files that can be made again live: $XDG_CACHE_HOME/tavo,
// else ~/.cache/tavo (not created here).
std::string CacheHomeDir();
// A folder name of its own for a folder: its last component and a short
// hash of its absolute path, so two games never share one.
std::string CacheNameFor(const std::string& absoluteFolder);

}  // namespace kit
