// Test helper for the end-to-end scripts: writes a sine tone as a WAV file,
// and measures a 16-bit stereo WAV (the engine's --audio-out).
//   wavtool tone HZ MS AMPLITUDE OUT.wav     mono 16-bit 44100 Hz
//   wavtool stats IN.wav                     frames, first and last audible frame, peak
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace {

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int Tone(double hz, int ms, int amplitude, const char* out) {
  const int rate = 44100;
  const int frames = rate * ms / 1000;
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put(b, 36 + frames * 2, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(b, 16, 4);
  Put(b, 1, 2);   // PCM
  Put(b, 1, 2);   // mono
  Put(b, rate, 4);
  Put(b, rate * 2, 4);
  Put(b, 2, 2);
  Put(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(b, frames * 2, 4);
  for (int i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
    Put(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))), 2);
  }
  return kit::WriteFileAtomic(out, b.data(), b.size()) ? 0 : 1;
}

int Stats(const char* in) {
  std::vector<uint8_t> b;
  if (!kit::ReadFileBytes(in, &b) || b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) {
    std::fprintf(stderr, "wavtool: %s is not a WAV file\n", in);
    return 1;
  }
  // Find the data chunk.
  size_t p = 12;
  size_t dataAt = 0, dataSize = 0;
  while (p + 8 <= b.size()) {
    uint32_t size;
    std::memcpy(&size, &b[p + 4], 4);
    if (std::memcmp(&b[p], "data", 4) == 0) {
      dataAt = p + 8;
      dataSize = std::min<size_t>(size, b.size() - dataAt);
      break;
    }
    p += 8 + size;
  }
  if (dataAt == 0) return 1;
  const size_t frames = dataSize / 4;
  long first = -1, last = -1;
  int peak = 0;
  for (size_t f = 0; f < frames; ++f) {
    int16_t l, r;
    std::memcpy(&l, &b[dataAt + f * 4], 2);
    std::memcpy(&r, &b[dataAt + f * 4 + 2], 2);
    const int m = std::max(std::abs(static_cast<int>(l)), std::abs(static_cast<int>(r)));
    if (m > 64) {
      if (first < 0) first = static_cast<long>(f);
      last = static_cast<long>(f);
    }
    peak = std::max(peak, m);
  }
  std::printf("frames=%zu first=%ld last=%ld peak=%d\n", frames, first, last, peak);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "tone") return Tone(std::atof(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (argc == 3 && std::string(argv[1]) == "stats") return Stats(argv[2]);
  std::fprintf(stderr, "usage: wavtool tone HZ MS AMPLITUDE OUT.wav | wavtool stats IN.wav\n");
  return 2;
}
