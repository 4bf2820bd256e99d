// The file layer. Game paths use "\" (or "/") between folders and are
// matched without regard to ASCII letter case, as the games were made on
// case-blind file systems. Paths are Shift-JIS game texts; on disk names are
// UTF-8.
//
// Folder archives (platform/folder_archive.h) are resolved here: for a game
// path such as tv_cv\A001.ogg the layer tries, folder by folder from the
// left, an archive file named after the folder with the archive extension
// (tv_cv.TVO); the first that opens holds the rest of the path. Without one
// the path is an ordinary file. The archive used last is tried first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Finds an existing file or folder on disk for a game path relative to the
// current directory (or absolute). Returns the on-disk path, or "" when
// none. Files inside folder archives have no on-disk path: use
// GameFileExists / ReadGameFile for them.
std::string ResolveGamePath(const std::string& gamePath);
// True for a file inside a folder archive, or a file or folder on disk.
bool GameFileExists(const std::string& gamePath);
// Reads a whole file, from inside a folder archive or from disk. Only
// regular files are read, and none larger than kMaxEntryBytes
// (platform/budget.h): anything else counts as missing. When the file is
// there but refused (too large, damaged, not a regular file), *refused (if
// given) says why; it is left empty for a file that is simply missing.
bool ReadGameFile(const std::string& gamePath, std::vector<uint8_t>* out, std::string* refused = nullptr);

// The extension of folder-archive files, without the dot (the engine sets
// "TVO" once at start-up). "" restores the default "DXA". Called by
// kit::SetArchiveExtension.
void SetFolderArchiveExtension(const std::string& extension);
std::string FolderArchiveExtension();

// Forgets opened archives and the last-used archive; restores the default
// extension (tests).
void ResetFiles();

}  // namespace kit
