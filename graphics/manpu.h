// Manpu: manga symbols, small animated pictures (sweat drops, anger marks)
// started by MANPU from the sections of the data script "_manpu", each in
// one of five slots with its own little command list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMangaSlots = 5;
constexpr int kMangaPictures = 255;
constexpr int kMangaCodeBytes = 1000;
constexpr int kMangaSounds = 10;

struct MangaSlot {
  int state = 0;  // 0 free, 1 running, 2 held (commands stopped, picture stays)
  std::string name;
  int pictureSoft[kMangaPictures];
  int pictureImage[kMangaPictures];
  int pictureWidth[kMangaPictures] = {};
  int pictureHeight[kMangaPictures] = {};
  int pictureCount = 0;
  int frame = 0;  // 1-based picture shown, 0 none
  int x = 0, y = 0;
  int anchorX = 0, anchorY = 0;
  int scale = 1000;    // per mille
  int rotation = 0;    // 1/256 turn
  int opacity = 255;
  int wait = 0;
  int defaultWait = 2;
  int layer = 1;       // 1 in front of the sprites, 0 behind
  int loopA = 0, loopAStart = 0, loopB = 0, loopBStart = 0;
  uint8_t code[kMangaCodeBytes] = {};
  int codeLength = 0;
  int counter = 0;
  std::string sounds[kMangaSounds];
  MangaSlot() {
    for (int i = 0; i < kMangaPictures; ++i) pictureSoft[i] = pictureImage[i] = -1;
  }
};

struct ManpuState {
  MangaSlot slots[kMangaSlots];
  int hold = 0;  // DEVOTE on slot 0: the interpreter waits while set
  // The lines of "_manpu" (its string table). Unset: the script is loaded
  // into script slot 1 and its strings are read.
  int (*lines)(std::vector<std::string>* out) = nullptr;
  void (*playSound)(const std::string& name) = nullptr;
};
extern ManpuState gManpu;

// MANPU (restoring 0) and the save loader (restoring 1).
void StartMangaSymbol(const std::string& name, int slot, int restoring);
// Once per frame from the frame dispatcher.
void StepMangaSymbols();
// From the composition: layer 0 behind the sprites, 1 in front.
void DrawMangaSymbols(int layer);
// Frees a slot, -1 all five; any clear stops the screen shake.
void ClearMangaSymbol(int slot);
// After every kit image was deleted: the symbols' pictures are made again
// from their soft images, so running symbols go on showing.
void RemakeMangaImages();
void ResetManpu();
