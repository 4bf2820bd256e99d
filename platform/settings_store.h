// The settings store: the per-user registry the game expects, kept as one
// INI file ($XDG_CONFIG_HOME/tavo/registry.ini, or under --config-dir /
// TAVO_CONFIG_HOME). One section per key path, e.g. [Software\Varnholt\TAVO].
//
// Key paths, value names and text values are Shift-JIS inside the engine;
// the file holds them as UTF-8 so that people can read and edit it.
// Typed reads return the default when the value is missing or of the wrong
// kind. Every write rewrites the file atomically (temporary file, flush,
// rename). A file that cannot be parsed is reported once on stderr and read
// as empty; it is left alone until the engine writes a value.
#pragma once

#include <string>

namespace kit {

// Folder of the settings store, the single-instance lock and the logs.
// Order: SetConfigDir(), $TAVO_CONFIG_HOME, $XDG_CONFIG_HOME/tavo, ~/.config/tavo.
void SetConfigDir(const std::string& dir);
std::string ConfigDir();                 // created on first use
std::string SettingsFilePath();

std::string RegReadText(const std::string& keyPath, const std::string& name, const std::string& def);
int RegReadInt(const std::string& keyPath, const std::string& name, int def);
bool RegHasValue(const std::string& keyPath, const std::string& name);
int RegWriteText(const std::string& keyPath, const std::string& name, const std::string& value);
int RegWriteInt(const std::string& keyPath, const std::string& name, int value);

// Forget what was loaded (tests; and after SetConfigDir).
void ResetSettingsStore();

}  // namespace kit
