// The settings store: the per-user registry the game expects, kept as one
// INI file ($XDG_CONFIG_HOME/tavo/registry.ini, or under --config-dir /
// TAVO_CONFIG_HOME). One section per key path, e.g. [Software\Varnholt\TAVO].
//
// Key paths, value names and text values are Shift-JIS inside the engine;
// the file holds them as UTF-8 so that people can read and edit it.
// Typed reads return the default when the value is missing or of the wrong
// kind. Every write rewrites the file atomically (temporary file, flush,
// rename). A file that cannot be parsed is reported once on stderr and read
// as empty; it is left alone until the engine writes a value, and that write
// first copies it to "registry.ini.bad" beside it.
//
// File form:
//   [Software\Varnholt\TAVO]
//   NAME1=太郎
//   NAME2="  spaced ; text\n"
// Integers and texts share one syntax; an integer is a decimal text with an
// optional sign that fits an int. Key paths and names match without regard
// to ASCII letter case, as the registry does.
//
// Quoting: a section, name or value is written as it is unless it is empty
// (sections and names only), has spaces or tabs at either end, starts with
// '"', holds a control character or a ';' (sections and names also any of
// = : # [ ]), or holds a byte sequence that does not survive the trip
// through UTF-8, or is too long for one line. Then it is written
// between double quotes with these escapes:
//   \\  \"  \n  \r  \t  and  \xHH  (one byte of the engine's Shift-JIS text;
//   used for the characters above and for bytes with no exact Unicode form).
// A quoted value too long for one line (the INI reader stops at 199
// characters a line) continues on indented lines: every piece but the last
// ends with "+ right after its closing quote:
//   dbg_editor="first part..."+
//     "second part"
// Key paths and names must fit in half a line (about 90 bytes in the file);
// longer ones are kept for the run but not saved (the write reports -1).
// Unquoted values are taken literally (backslashes included). Comments and
// empty sections of a hand-edited file are not kept when the engine writes.
#pragma once

#include <string>

namespace kit {

// Folder of the settings store, the single-instance lock and the logs.
// Order: SetConfigDir(), $TAVO_CONFIG_HOME, $XDG_CONFIG_HOME/tavo, ~/.config/tavo.
// SetConfigDir("") goes back to the environment's choice.
void SetConfigDir(const std::string& dir);
std::string ConfigDir();                 // created on first use
std::string SettingsFilePath();          // the file need not exist yet

std::string RegReadText(const std::string& keyPath, const std::string& name, const std::string& def);
int RegReadInt(const std::string& keyPath, const std::string& name, int def);
bool RegHasValue(const std::string& keyPath, const std::string& name);
// 0 when the file was written (or already held the value), -1 when it could
// not be; the value is kept for this run either way.
int RegWriteText(const std::string& keyPath, const std::string& name, const std::string& value);
int RegWriteInt(const std::string& keyPath, const std::string& name, int value);

// Forget what was loaded (tests; and after SetConfigDir). The file is read
// again on the next access.
void ResetSettingsStore();

}  // namespace kit
