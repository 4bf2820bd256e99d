#include "sound/wady.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "interpreter/script.h"
#include "platform/bytes.h"
#include "platform/fs.h"
#include "platform/sound.h"
#include "sound/sound.h"

WadyState gWady;

const int16_t kWadyDeltaTable[128] = {
    0,    2,    4,    6,    8,    10,   12,   15,   18,   21,   24,   28,   32,   36,   40,   44,
    49,   54,   59,   64,   70,   76,   82,   88,   95,   102,  109,  116,  124,  132,  140,  148,
    160,  170,  180,  190,  200,  210,  220,  230,  240,  255,  270,  285,  300,  320,  340,  360,
    380,  400,  425,  450,  475,  500,  525,  550,  580,  610,  650,  700,  750,  800,  900,  1000,
    -0,   -2,   -4,   -6,   -8,   -10,  -12,  -15,  -18,  -21,  -24,  -28,  -32,  -36,  -40,  -44,
    -49,  -54,  -59,  -64,  -70,  -76,  -82,  -88,  -95,  -102, -109, -116, -124, -132, -140, -148,
    -160, -170, -180, -190, -200, -210, -220, -230, -240, -255, -270, -285, -300, -320, -340, -360,
    -380, -400, -425, -450, -475, -500, -525, -550, -580, -610, -650, -700, -750, -800, -900, -1000,
};

namespace {


// Reads at an absolute offset; bytes past the end of the file (a cut
// archive) read as 0x80, which decodes to silence.
void ReadCoded(int64_t offset, uint8_t* out, size_t size) {
  const size_t done = gWady.fd >= 0 && offset >= 0 ? kit::ReadAt(gWady.fd, static_cast<uint64_t>(offset), out, size) : 0;
  std::memset(out + done, 0x80, size - done);
}

bool SilenceStereo() { return gWady.header.channels == 2 && gWady.looped && S(17) != 0; }

// Decodes `bytes` coded bytes from the read position into `out`; returns
// the frames made.
int DecodeFromFile(uint32_t bytes, int16_t* out) {
  const int ch = gWady.header.channels;
  const int frames = static_cast<int>(bytes / static_cast<uint32_t>(ch));
  const size_t used = static_cast<size_t>(frames) * static_cast<size_t>(ch);
  ReadCoded(gWady.dataStart + gWady.readPos, gWady.coded.data(), used);
  gWady.readPos += static_cast<uint32_t>(used);
  DecodeWady(gWady.coded.data(), frames, ch, gWady.header.scale, gWady.values, SilenceStereo(), out);
  return frames;
}

// One second of sound into `out`, joining back to the loop point when the
// coded sound runs out; a loop shorter than a second joins as often as it
// needs to.
void DecodeSecond(int16_t* out) {
  const WadyHeader& h = gWady.header;
  int framesLeft = h.sampleRate;
  int16_t* at = out;
  int joins = 0;
  while (framesLeft > 0) {
    const uint32_t need = static_cast<uint32_t>(framesLeft * h.channels);
    const uint32_t remaining = h.dataLength - std::min(gWady.readPos, h.dataLength);
    if (remaining >= need) {
      DecodeFromFile(need, at);
      return;
    }
    const int made = DecodeFromFile(remaining, at);
    at += made * h.channels;
    framesLeft -= made;
    gWady.looped = 1;
    gWady.readPos = h.loopStart;
    gWady.values[0] = h.loopLeft;
    gWady.values[1] = h.loopRight;
    if (++joins > h.sampleRate) {  // a loop with no whole frame in it
      std::fill(at, at + framesLeft * h.channels, int16_t{0});
      return;
    }
  }
}

void FillQuarter(int quarter) {
  DecodeSecond(gWady.decoded.data());
  kit::WriteStreamBuffer(gWady.stream, quarter * gWady.secondBytes, gWady.decoded.data(), gWady.secondBytes);
}

void CloseFile() {
  if (gWady.fd >= 0) ::close(gWady.fd);
  gWady.fd = -1;
}

void ReleaseBuffer() {
  if (gWady.stream < 0) return;
  if (kit::IsStreamPlaying(gWady.stream) == 1) kit::StopStreamBuffer(gWady.stream);
  kit::ReleaseStreamBuffer(gWady.stream);
  gWady.stream = -1;
}

}  // namespace

bool ParseWadyHeader(const uint8_t* b, size_t size, WadyHeader* out) {
  if (!b || size < kWadyHeaderSize || std::memcmp(b, "WADY", 4) != 0) return false;
  WadyHeader h;
  h.scale = b[5];
  h.channels = Le16(b + 6);
  h.sampleRate = static_cast<int>(Le32(b + 8));
  h.dataLength = Le32(b + 12);
  h.loopStart = Le32(b + 24);
  h.loopLeft = static_cast<int16_t>(Le16(b + 28));
  h.loopRight = static_cast<int16_t>(Le16(b + 30));
  if (h.channels != 1 && h.channels != 2) return false;
  // In 64 bits: a huge rate must be refused, not overflow into a small one.
  if (h.sampleRate <= 0 || int64_t{h.sampleRate} * h.channels * 2 > kWadyMaxSecondBytes) return false;
  // A loop point must lie on a frame inside the sound, or the channels
  // would swap (or the join read past the end) on every pass.
  h.dataLength -= h.dataLength % static_cast<uint32_t>(h.channels);
  h.loopStart -= h.loopStart % static_cast<uint32_t>(h.channels);
  if (h.loopStart >= h.dataLength) h.loopStart = 0;
  *out = h;
  return true;
}

void DecodeWady(const uint8_t* in, int frames, int channels, int scale, int16_t values[2], bool silenceStereo,
                int16_t* out) {
  const int n = frames * channels;
  for (int i = 0; i < n; ++i) {
    const int c = channels == 2 ? (i & 1) : 0;
    const uint8_t b = in[i];
    if (b >= 0x80) {
      values[c] = static_cast<int16_t>(static_cast<uint16_t>(b << 9));
    } else {
      values[c] = static_cast<int16_t>(static_cast<uint16_t>(values[c] + scale * kWadyDeltaTable[b]));
    }
    out[i] = silenceStereo ? int16_t{0} : values[c];
  }
}

int CreateMusicOutput() {
  gWady.outputReady = kit::OpenSoundOutput() == 0;
  return gWady.outputReady ? 1 : 0;
}

void StartWady(const std::string& archivePath, uint32_t offset) {
  if (!gWady.outputReady) return;
  gWady.fadeProgress = 0;
  const int fd = kit::OpenRegularFile(archivePath);
  if (fd < 0) return;
  uint8_t head[kWadyHeaderSize];
  WadyHeader h;
  if (kit::ReadAt(fd, offset, head, sizeof head) != sizeof head ||
      !ParseWadyHeader(head, sizeof head, &h)) {
    ::close(fd);
    return;
  }
  // The previous piece's file goes with it.
  CloseFile();
  gWady.fd = fd;
  gWady.header = h;
  gWady.playing = true;
  gWady.values[0] = gWady.values[1] = 0;
  gWady.dataStart = static_cast<int64_t>(offset) + kWadyHeaderSize;
  gWady.secondBytes = h.channels * h.sampleRate * 2;
  gWady.coded.assign(kWadyCodedBufferBytes, 0);
  gWady.decoded.assign(kWadyDecodedBufferBytes / 2, 0);
  gWady.looped = 0;

  // Four seconds to begin with, or the whole of a shorter piece.
  const uint32_t fourSeconds = static_cast<uint32_t>(2 * gWady.secondBytes);
  const uint32_t frames = h.dataLength / static_cast<uint32_t>(h.channels);
  gWady.shortPiece = frames < static_cast<uint32_t>(4 * h.sampleRate);
  gWady.readPos = 0;
  if (gWady.shortPiece) {
    DecodeFromFile(h.dataLength, gWady.decoded.data());
  } else {
    DecodeFromFile(fourSeconds, gWady.decoded.data());
  }
  gWady.readPos = fourSeconds;

  ReleaseBuffer();
  gWady.stream = kit::CreateStreamBuffer(h.channels, h.sampleRate, 4 * gWady.secondBytes);
  if (gWady.stream < 0) {
    StopWady();
    return;
  }
  kit::WriteStreamBuffer(gWady.stream, 0, gWady.decoded.data(), 4 * gWady.secondBytes);
  kit::SetStreamPosition(gWady.stream, 0);
  ApplyWadyVolume();
  kit::PlayStreamBuffer(gWady.stream, gWady.shortPiece ? 0 : 1);
  gWady.nextQuarter = 0;
  gWady.looped = 0;
  gWady.refillCounter = 0;
  gWady.musicState = 1;
}

void StopWady() {
  if (!gWady.playing) return;
  gWady.playing = false;
  ReleaseBuffer();
  CloseFile();
  gWady.musicState = 0;
}

void PauseWady() {
  if (gWady.musicState != 1) return;
  kit::StopStreamBuffer(gWady.stream);
  gWady.musicState = 2;
}

void ResumeWady() {
  // Only a paused piece has a buffer to resume.
  if (gWady.musicState != 2 || gWady.stream < 0) return;
  kit::PlayStreamBuffer(gWady.stream, 1);
  gWady.musicState = 1;
}

void FadeOutWady(int step) {
  gWady.fadeProgress = step;
  gWady.fadeStep = step;
}

void RefillWady() {
  if (!gWady.playing || gWady.stream < 0) return;
  if (gWady.fadeProgress != 0) {
    gWady.fadeProgress += gWady.fadeStep;
    if (gWady.fadeProgress > 1000) {
      StopWady();
      gWady.fadeProgress = 0;
      return;
    }
  }
  if (gWady.shortPiece) return;
  if (++gWady.refillCounter < 8) return;
  gWady.refillCounter = 0;
  const int playing = kit::GetStreamPosition(gWady.stream) / gWady.secondBytes;
  while (gWady.nextQuarter != playing) {
    FillQuarter(gWady.nextQuarter);
    gWady.nextQuarter = (gWady.nextQuarter + 1) % kWadyQuarters;
  }
}

int WadyVolumeCentibels(int master, int music, int fadeProgress, bool audible) {
  int a = 5420 - master * music / 12;
  // A fade takes the level from where it stands down to silence (-9999) over
  // its length; moving it by A alone would move a full level by hundredths
  // of a decibel and then cut it off.
  const int progress = std::clamp(fadeProgress, 0, 1000);
  int extra = (9999 - a) * progress / 1000;
  if (!audible) extra = 9999 - a;
  if (master == 0 || music == 0) {
    a = 9999;
    extra = 0;
  }
  return -(a + extra);
}

void ApplyWadyVolume() {
  if (gWady.stream < 0) return;
  kit::SetStreamVolume(gWady.stream, WadyVolumeCentibels(RoleLevel(0), RoleLevel(1), gWady.fadeProgress, SoundAudible()));
}

void ResetWady() {
  ReleaseBuffer();
  CloseFile();
  gWady = WadyState{};
}
