// Test helper for the end-to-end scripts: writes sine tones as WAV or Ogg
// Vorbis files, and measures a 16-bit stereo WAV (the engine's --audio-out).
//   wavtool tone HZ MS AMPLITUDE OUT.wav     mono 16-bit 44100 Hz
//   wavtool ogg OUT.ogg HZ MS AMPLITUDE...   mono 44100 Hz Ogg Vorbis: one or more
//                                            pieces of tone, each from phase 0
//   wavtool wady OUT HZ MS AMPLITUDE         mono 44100 Hz WADY music entry of a tone
//   wavtool stats IN.wav                     frames, first and last audible frame, peak
//   wavtool windows IN.wav SIZE              per window of SIZE frames: index, RMS and
//                                            frequency (rising zero crossings) of the left side
//   wavtool residual IN.wav HZ FROM COUNT    largest |s[n+1] - 2 cos(w) s[n] + s[n-1]| for n in
//                                            FROM..FROM+COUNT-1 (left side): 0 for a pure
//                                            sine of HZ at any phase, the size of any jump
//   wavtool same IN.wav A B COUNT            largest difference between the COUNT samples from
//                                            A and those from B (both sides)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "sound/wady.h"
#include "tests/unit/sound_test_util.h"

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

int Ogg(const char* out, int pieces, char** args) {
  const int rate = 44100;
  std::vector<int16_t> pcm;
  for (int p = 0; p < pieces; ++p) {
    const double hz = std::atof(args[3 * p]);
    const int frames = rate * std::atoi(args[3 * p + 1]) / 1000;
    const std::vector<int16_t> piece = soundtest::Tone(frames, 1, rate, hz, std::atof(args[3 * p + 2]));
    pcm.insert(pcm.end(), piece.begin(), piece.end());
  }
  const std::vector<uint8_t> b = soundtest::EncodeOgg(pcm, 1, rate, 0.9f);
  return !b.empty() && kit::WriteFileAtomic(out, b.data(), b.size()) ? 0 : 1;
}

int Wady(const char* out, double hz, int ms, double amplitude) {
  const int rate = 44100;
  const std::vector<int16_t> pcm = soundtest::Tone(rate * ms / 1000, 1, rate, hz, amplitude);
  const std::vector<uint8_t> b = soundtest::EncodeWady(pcm, 1, rate, 2, 0, kWadyDeltaTable).bytes;
  return kit::WriteFileAtomic(out, b.data(), b.size()) ? 0 : 1;
}

// The left and right samples of a 16-bit stereo WAV.
bool ReadWav(const char* in, std::vector<int16_t>* left, std::vector<int16_t>* right) {
  std::vector<uint8_t> b;
  if (!kit::ReadFileBytes(in, &b) || b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) {
    std::fprintf(stderr, "wavtool: %s is not a WAV file\n", in);
    return false;
  }
  size_t p = 12;
  while (p + 8 <= b.size()) {
    uint32_t size;
    std::memcpy(&size, &b[p + 4], 4);
    if (std::memcmp(&b[p], "data", 4) == 0) {
      const size_t at = p + 8;
      const size_t frames = std::min<size_t>(size, b.size() - at) / 4;
      left->resize(frames);
      right->resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        std::memcpy(&(*left)[f], &b[at + f * 4], 2);
        std::memcpy(&(*right)[f], &b[at + f * 4 + 2], 2);
      }
      return true;
    }
    p += 8 + size;
  }
  std::fprintf(stderr, "wavtool: %s has no data\n", in);
  return false;
}

int Stats(const char* in) {
  std::vector<int16_t> l, r;
  if (!ReadWav(in, &l, &r)) return 1;
  long first = -1, last = -1;
  int peak = 0;
  for (size_t f = 0; f < l.size(); ++f) {
    const int m = std::max(std::abs(static_cast<int>(l[f])), std::abs(static_cast<int>(r[f])));
    if (m > 64) {
      if (first < 0) first = static_cast<long>(f);
      last = static_cast<long>(f);
    }
    peak = std::max(peak, m);
  }
  std::printf("frames=%zu first=%ld last=%ld peak=%d\n", l.size(), first, last, peak);
  return 0;
}

int Windows(const char* in, int size) {
  std::vector<int16_t> l, r;
  if (!ReadWav(in, &l, &r) || size <= 0) return 1;
  for (size_t w = 0; (w + 1) * size <= l.size(); ++w) {
    double sum = 0;
    int rising = 0;
    for (int i = 0; i < size; ++i) {
      const size_t f = w * size + i;
      sum += static_cast<double>(l[f]) * l[f];
      if (f > 0 && l[f - 1] < 0 && l[f] >= 0) ++rising;
    }
    std::printf("%zu %ld %ld\n", w, std::lround(std::sqrt(sum / size)), std::lround(rising * 44100.0 / size));
  }
  return 0;
}

int Residual(const char* in, double hz, long from, long count) {
  std::vector<int16_t> l, r;
  if (!ReadWav(in, &l, &r) || from < 1 || from + count + 1 > static_cast<long>(l.size())) return 1;
  const double k = 2.0 * std::cos(2.0 * M_PI * hz / 44100.0);
  double worst = 0;
  for (long n = from; n < from + count; ++n) worst = std::max(worst, std::abs(l[n + 1] - k * l[n] + l[n - 1]));
  std::printf("%ld\n", std::lround(worst));
  return 0;
}

int Same(const char* in, long a, long b, long count) {
  std::vector<int16_t> l, r;
  if (!ReadWav(in, &l, &r) || a < 0 || b < 0 || count < 0) return 1;
  if (std::max(a, b) + count > static_cast<long>(l.size())) return 1;
  int worst = 0;
  for (long i = 0; i < count; ++i) {
    worst = std::max(worst, std::abs(l[a + i] - l[b + i]));
    worst = std::max(worst, std::abs(r[a + i] - r[b + i]));
  }
  std::printf("%d\n", worst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "tone") return Tone(std::atof(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  const std::string verb = argc > 1 ? argv[1] : "";
  if (argc >= 6 && (argc - 3) % 3 == 0 && verb == "ogg") return Ogg(argv[2], (argc - 3) / 3, argv + 3);
  if (argc == 6 && verb == "wady") return Wady(argv[2], std::atof(argv[3]), std::atoi(argv[4]), std::atof(argv[5]));
  if (argc == 3 && verb == "stats") return Stats(argv[2]);
  if (argc == 4 && verb == "windows") return Windows(argv[2], std::atoi(argv[3]));
  if (argc == 6 && verb == "same") return Same(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
  if (argc == 6 && verb == "residual") return Residual(argv[2], std::atof(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
  std::fprintf(stderr, "usage: wavtool tone HZ MS AMPLITUDE OUT.wav | ogg OUT.ogg HZ MS AMPLITUDE... |\n"
                       "       wady OUT HZ MS AMPLITUDE |\n"
                       "       stats IN.wav | windows IN.wav SIZE | residual IN.wav HZ FROM COUNT |\n"
                       "       same IN.wav A B COUNT\n");
  return 2;
}
