// The WADY music stream: 8-bit delta-coded music entries of tv_bgm.tvo,
// decoded here and streamed through a four-second looping output buffer
// that is refilled one second (a quarter) at a time, joining back to the
// piece's loop point without a gap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kWadyHeaderSize = 48;
constexpr int kWadyCodedBufferBytes = 352800;
constexpr int kWadyDecodedBufferBytes = 705600;
constexpr int kWadyMaxSecondBytes = 176400;  // 44100 Hz stereo
constexpr int kWadyQuarters = 4;

// Entries 0..63 as listed; 64 + i is minus entry i.
extern const int16_t kWadyDeltaTable[128];

struct WadyHeader {
  int scale = 0;
  int channels = 0;
  int sampleRate = 0;
  uint32_t dataLength = 0;
  uint32_t loopStart = 0;
  int16_t loopLeft = 0, loopRight = 0;
};

// Reads the 48-byte header. False without the "WADY" magic, or when the
// layout cannot be played (channels other than 1 or 2, a rate of 0, or one
// second of sound larger than the work buffers allow).
bool ParseWadyHeader(const uint8_t* bytes, size_t size, WadyHeader* out);

// Decodes `frames` frames of coded bytes (channels interleaved). values[c]
// is channel c's decoder value, carried across calls. With silenceStereo
// (a stereo piece that has looped while S17 is set) every output sample is
// 0, while the values still follow the bytes.
void DecodeWady(const uint8_t* in, int frames, int channels, int scale, int16_t values[2], bool silenceStereo,
                int16_t* out);

struct WadyState {
  bool outputReady = false;     // CreateMusicOutput succeeded
  bool playing = false;         // the playing mark
  int musicState = 0;           // 0 stopped, 1 playing, 2 paused
  int fd = -1;                  // the open archive
  int stream = -1;              // kit stream buffer
  WadyHeader header;
  int64_t dataStart = 0;        // absolute offset of the coded sound
  uint32_t readPos = 0;         // next coded byte, relative to dataStart
  int secondBytes = 0;
  bool shortPiece = false;
  int nextQuarter = 0;
  int looped = 0;
  int refillCounter = 0;
  int fadeProgress = 0;         // 0 none, else 1..1000
  int fadeStep = 0;
  int16_t values[2] = {};
  std::vector<uint8_t> coded;   // work buffers, sized at first use
  std::vector<int16_t> decoded;
};
extern WadyState gWady;

int CreateMusicOutput();        // 1 when the output device is there
void StartWady(const std::string& archivePath, uint32_t offset);
void StopWady();
void PauseWady();
void ResumeWady();
void FadeOutWady(int step);
void RefillWady();
void ApplyWadyVolume();
// ApplyWadyVolume's rule: the buffer volume in hundredths of a decibel for
// master level m and music level s (0..255), the fade progress (0 none,
// 1000 silent: a fade falls evenly in decibels from the level to -9999), and
// whether sound is audible (active and no panic picture).
int WadyVolumeCentibels(int master, int music, int fadeProgress, bool audible);
// Closes the file and the buffer and clears the state; keeps nothing.
void ResetWady();
