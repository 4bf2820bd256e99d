// The archive set (unit File): opens the game's archives once at start-up
// and answers requests by name with fixed search orders, so that append
// archives and numbered companions override the base archives.
//
// Folder archives (voices, effects, picture folders, Ogg music) are not read
// here: the file layer (platform/files.h) finds paths inside them; this unit
// only computes the path prefixes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/container.h"
#include "archive/packed_picture.h"

constexpr int kAppendArchiveCount = 9;    // tv_apnd1.tvo .. tv_apnd9.tvo
constexpr int kScriptArchiveCount = 3;    // tv_scr.tvo, tv_scr2.tvo, tv_scr3.tvo
constexpr int kPictureArchiveCount = 10;  // tv_gra.tvo, tv_gra2.tvo .. tv_gra10.tvo
constexpr int kFolderArchiveCount = 10;   // tv_cv / tv_se / tv_pg and companions 2 .. 10
constexpr size_t kMediaCopyChunk = size_t{1024} * 1024 * 16;

struct OpenedContainer {
  bool present = false;
  std::string path;  // on-disk path the directory was read from
  ContainerDirectory directory;
};

struct ArchiveSetState {
  OpenedContainer append[kAppendArchiveCount];
  OpenedContainer script[kScriptArchiveCount];
  OpenedContainer picture[kPictureArchiveCount];
  OpenedContainer jpeg;
  OpenedContainer music;
  OpenedContainer movie;
  int UseWadyMusic = 0;
  std::string VoicePrefix[kFolderArchiveCount];
  std::string EffectPrefix[kFolderArchiveCount];
  std::string PicturePrefix[kFolderArchiveCount];
  bool pictureFolderPresent[kFolderArchiveCount] = {};
  // Registry CDDir: a second place for script, effect, picture-folder and
  // movie archives. Shift-JIS, "" when unused.
  std::string DataDirectory;
  std::string lastExtractedMedia;   // ExtractMedia's file, for DeleteExtractedMedia
  std::string lastAppendMedia;      // ExtractAppendMedia's file
};

const ArchiveSetState& ArchiveSet();
// Forgets everything (tests); DataDirectory too.
void ResetArchives();
void SetDataDirectory(const std::string& sjisPath);
// Whether CDDir may become DataDirectory: only a folder on an optical disc
// (ISO 9660 or UDF) whose file system could be read. nullptr when it may,
// else why not. isFolder, typeRead and type are what the disk said.
const char* DataDirectoryRefusal(bool isFolder, bool typeRead, int64_t type);
// Start-up: DataDirectory from CDDir (Shift-JIS), or empty when it is
// refused. nullptr when set (or CDDir is empty), else why it was refused.
const char* ApplyDataDirectorySetting(const std::string& sjisCdDir);

// Opens the set from the current directory. 0, or 1 when tv_scr.tvo (with
// no DataDirectory) or tv_gra.tvo cannot be opened.
int OpenArchives();

// LoadCompiledScript's lookup: append archives 9..1 (entries of kind 0), then
// script archives 3..1. The whole entry, unscrambled. 0, or 1 when no
// archive holds the name.
int ReadCompiledScriptEntry(const std::string& name, std::vector<uint8_t>* data, uint32_t* lineBase);

// LoadImage's search without the kit: JPEG archive, append archives 9..1
// (kind 1), picture folders 10..1 (PNG), picture archives 10..1. 0 or -1.
// A picture that is damaged, or claims more than the picture budget
// (platform/budget.h), is named on stderr once a run and the search goes
// on as if it were missing there.
int LoadPicturePixels(const std::string& name, PixelPicture* out);
// Soft-image forms (archive/file_kit.cpp): a new kit soft image, or -1.
int LoadImage(const std::string& name);
int LoadImageQuiet(const std::string& name);
int LoadPngPicture(const std::string& path);
int SavePictureAsBmp(const std::string& path, int softImage);

// 1 when LoadImage would find the picture, or when the name is a solid
// colour ("S" and three more characters) or a rule name ("#...", asked of
// the callback that the rule tables install).
int ImageExists(const std::string& name);
void SetImageRuleNameCheck(bool (*isRuleName)(const std::string& name));

// PNG through the file layer (so inside picture-folder archives too).
int LoadPngPixels(const std::string& gamePath, PixelPicture* out);
// 32-bit BMP, written atomically. 0 or -1.
int SavePixelsAsBmp(const std::string& path, const PixelPicture& picture);

// PlayArchivedMusic's lookup: the entry "M" + two digits of the music
// archive. 0 with the archive's path and the entry's offset and size, 1 when
// missing.
int FindArchivedMusic(int number, std::string* archivePath, uint32_t* offset, uint32_t* size);
// Hands the entry to the music stream player installed by the sound unit.
int PlayArchivedMusic(int number);
void SetArchivedMusicPlayer(int (*play)(const std::string& archivePath, uint32_t offset));

// OpenMovieImage's name rules: "" for an empty name; upper-cased, a leading
// "!" dropped; names without ".MPG" are extracted from the movie archive
// (the temporary file's path, "" if missing), names with ".MPG" are paths.
std::string MovieFilePath(const std::string& name);
// MovieFilePath, then the kit's movie opener (installed by the movie code).
int OpenMovieImage(const std::string& name);
void SetMovieOpener(int (*open)(const std::string& path));

// Movie archive entry -> TempDirectory()/NAME.mpg (".MPG" in the name is
// dropped first, so op.mpg and op both give OP.mpg). An existing file is
// reused. Returns the on-disk path, or "" when missing.
std::string ExtractMedia(const std::string& name);
// Append archives 9..1: kind 0 an Ogg file (entry kind 2, ".ogg"), kind 1 a
// movie (entry kind 7, ".mpg"); always rewritten.
std::string ExtractAppendMedia(const std::string& name, int kind);
// Deletes the last ExtractMedia file.
void DeleteExtractedMedia();
