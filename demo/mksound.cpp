// Synthesises the demo's sound as Ogg Vorbis: the music loop, three sound
// effects, two interface sounds and one short voice line.
//   tavo_mksound MUSIC_DIR EFFECT_DIR VOICE_DIR LOOP_FILE
// The music is a two-bar introduction and an eight-bar loop; the loop start
// in milliseconds goes into LOOP_FILE for the settings file.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Samples per second, used for every sound and passed to the encoder.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Stereo {
  std::vector<float> l, r;
  // Both channels start silent with seconds × 44100 samples, truncated; 1.3 s gives 57330.
  explicit Stereo(double seconds) : l(static_cast<size_t>(seconds * kRate), 0.0f), r(l.size(), 0.0f) {}
  size_t size() const { return l.size(); }
  // Samples past the end are dropped, so a note may ring past the buffer without checks at the
  // call. Panning uses a constant-power law: at 0 each side gets √0.5 ≈ 0.707 of v, at 1
  // everything goes right, and the squared gains always sum to 1.
  void Add(size_t i, float v, float pan) {  // pan -1 left .. 1 right
    if (i >= l.size()) return;
    l[i] += v * std::sqrt(0.5f * (1 - pan));
    r[i] += v * std::sqrt(0.5f * (1 + pan));
  }
};

// Encodes both channels as one VBR Vorbis stream at the given libvorbis quality. Returns false if
// the file cannot be opened, the encoder rejects the settings, or closing the file fails.
bool WriteOgg(const std::string& path, const Stereo& s, float quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
    std::fclose(f);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "tavo demo recipe");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x7A70);  // a fixed serial keeps the build reproducible
  ogg_packet h1, h2, h3;
  // The three header packets go in first and are flushed so they finish their pages before any
  // audio page, as Ogg Vorbis requires.
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) {
    std::fwrite(og.header, 1, og.header_len, f);
    std::fwrite(og.body, 1, og.body_len, f);
  }
  const size_t chunk = 4096;
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    // Feeds at most 4096 frames per round. Once pos reaches the end, n is 0, and writing 0 frames
    // tells the encoder the stream is over so it emits its last packets.
    size_t n = std::min(chunk, s.size() - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        // Samples are clamped to -1..1 before encoding.
        buf[0][i] = std::fmax(-1.0f, std::fmin(1.0f, s.l[pos + i]));
        buf[1][i] = std::fmax(-1.0f, std::fmin(1.0f, s.r[pos + i]));
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    }
    // Drains every ready block into packets and every packet into full pages; a page marked end of
    // stream stops the outer loop.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          std::fwrite(og.header, 1, og.header_len, f);
          std::fwrite(og.body, 1, og.body_len, f);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // If the end was signalled but no end page came out, this flushes whatever pages are still
    // held and stops.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        std::fwrite(og.header, 1, og.header_len, f);
        std::fwrite(og.body, 1, og.body_len, f);
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(f) == 0;
}

// Converts a MIDI note number to frequency in equal temperament with note 69 at 440 Hz; note 72
// gives 440 × 2^(3/12) ≈ 523 Hz.
double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A soft electric-piano tone: two-operator FM with a decaying index.
void Piano(Stereo& s, double t0, double dur, double note, float vol, float pan) {
  const double f = Midi(note);
  // n runs 1.2 s past dur so the release has room to die away.
  size_t i0 = static_cast<size_t>(t0 * kRate), n = static_cast<size_t>((dur + 1.2) * kRate);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    // A 2.5 ms attack (t × 400 reaches 1) leads into a slow decay, with a faster exp(-8) release
    // from dur on. The FM index falls from 1.4, so the tone starts bright and turns nearly pure,
    // and a short third harmonic adds the strike.
    double env = std::exp(-t * 2.2) * std::min(1.0, t * 400);
    if (t > dur) env *= std::exp(-(t - dur) * 8);
    double index = 1.4 * std::exp(-t * 5);
    double v = std::sin(2 * kPi * f * t + index * std::sin(2 * kPi * f * t)) + 0.12 * std::sin(2 * kPi * 3 * f * t) * std::exp(-t * 6);
    s.Add(i0 + i, static_cast<float>(v * env * vol), pan);
  }
}

// A warm pad: detuned sines with slow attack and release.
void Pad(Stereo& s, double t0, double dur, double note, float vol) {
  const double f = Midi(note);
  size_t i0 = static_cast<size_t>(t0 * kRate), n = static_cast<size_t>((dur + 0.6) * kRate);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    // A half-second linear attack and, after dur, a 0.6 s linear fade to 0. The two voices are
    // detuned by ±0.3 % and panned apart.
    double env = std::min(1.0, t / 0.5);
    if (t > dur) env *= std::max(0.0, 1 - (t - dur) / 0.6);
    double a = std::sin(2 * kPi * f * 1.003 * t) + 0.4 * std::sin(2 * kPi * 2 * f * t);
    double b = std::sin(2 * kPi * f * 0.997 * t + 1.0) + 0.3 * std::sin(2 * kPi * 3 * f * t);
    s.Add(i0 + i, static_cast<float>(a * env * vol), -0.5f);
    s.Add(i0 + i, static_cast<float>(b * env * vol), 0.5f);
  }
}

void Bass(Stereo& s, double t0, double dur, double note, float vol) {
  const double f = Midi(note);
  size_t i0 = static_cast<size_t>(t0 * kRate), n = static_cast<size_t>(dur * kRate);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    // A 5 ms attack and a gentle decay, then a fade over the last 1/30 s, so each note reaches
    // zero within dur and leaves no tail.
    double env = std::min(1.0, t * 200) * std::exp(-t * 1.2) * std::min(1.0, (dur - t) * 30);
    double v = std::sin(2 * kPi * f * t) + 0.25 * std::sin(2 * kPi * 2 * f * t);
    s.Add(i0 + i, static_cast<float>(v * env * vol), 0);
  }
}

void Bell(Stereo& s, double t0, double note, float vol, float pan, double decay = 3.0) {
  const double f = Midi(note);
  // Always 2 s long. Partials at 2.76 and 5.4 times the pitch are inharmonic and fade faster than
  // the fundamental, while decay sets how fast the whole rings out.
  size_t i0 = static_cast<size_t>(t0 * kRate), n = static_cast<size_t>(2.0 * kRate);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double env = std::exp(-t * decay) * std::min(1.0, t * 800);
    double v = std::sin(2 * kPi * f * t) + 0.5 * std::sin(2 * kPi * f * 2.76 * t) * std::exp(-t * 4) +
               0.25 * std::sin(2 * kPi * f * 5.4 * t) * std::exp(-t * 8);
    s.Add(i0 + i, static_cast<float>(v * env * vol), pan);
  }
}

// A light room reverb: four combs and two all-passes per side (Schroeder).
void Reverb(Stereo& s, float wet) {
  // Each channel runs separately, and the right channel uses delays 23 samples longer so the two
  // sides differ.
  auto run = [&](std::vector<float>& x, int spread) {
    const int combs[4] = {1557, 1617, 1491, 1422};
    std::vector<float> out(x.size(), 0.0f);
    for (int c = 0; c < 4; ++c) {
      // Comb delay in samples, where 1557 ≈ 35 ms at 44100. Feedback passes a one-pole low-pass
      // (0.6 new, 0.4 old) and a gain of 0.8, so high tones die out first.
      int d = combs[c] + spread;
      std::vector<float> buf(d, 0.0f);
      float lp = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        float y = buf[i % d];
        lp = y * 0.6f + lp * 0.4f;
        buf[i % d] = x[i] + lp * 0.8f;
        out[i] += y * 0.25f;
      }
    }
    // Two all-pass stages with gain 0.5 smear the summed comb echoes.
    for (int d : {556 + spread, 441 + spread}) {
      std::vector<float> buf(d, 0.0f);
      for (size_t i = 0; i < out.size(); ++i) {
        float b = buf[i % d];
        float y = -out[i] + b;
        buf[i % d] = out[i] + b * 0.5f;
        out[i] = y;
      }
    }
    // The wet signal is added onto the dry one in place.
    for (size_t i = 0; i < x.size(); ++i) x[i] += out[i] * wet;
  };
  run(s.l, 0);
  run(s.r, 23);
}

void Normalise(Stereo& s, float peak) {
  // Starting from 1e-6 keeps silence from dividing by zero. Both channels are scaled by the same
  // factor so the loudest sample in either becomes exactly peak.
  float m = 1e-6f;
  for (size_t i = 0; i < s.size(); ++i) m = std::max(m, std::max(std::fabs(s.l[i]), std::fabs(s.r[i])));
  for (size_t i = 0; i < s.size(); ++i) s.l[i] *= peak / m, s.r[i] *= peak / m;
}

// The theme: F major, 84 beats a minute, chords F - Dm - Bb - C twice with a
// melody over them; two bars of pad and arpeggio before the loop.
int Music(const std::string& path, const std::string& loopFile) {
  // At 84 beats a minute a beat lasts 0.714 s and a bar 2.857 s. The loop therefore starts at
  // 5.714 s and the piece ends at 28.571 s, with an extra 2.5 s to hold the ringing tail.
  const double beat = 60.0 / 84, bar = 4 * beat;
  const int introBars = 2, loopBars = 8;
  const double loopStart = introBars * bar, total = (introBars + loopBars) * bar;
  const double tail = 2.5;
  Stereo s(total + tail);
  struct Chord { int root; int third; int fifth; };
  const Chord chords[4] = {{53, 57, 60}, {50, 53, 57}, {46, 50, 53}, {48, 52, 55}};  // F Dm Bb C
  // Melody per loop bar: (beat, length in beats, note).
  struct N { double b, len; int note; };
  const std::vector<std::vector<N>> melody = {
      {{0, 1.5, 72}, {1.5, 0.5, 74}, {2, 1, 76}, {3, 1, 77}},
      {{0, 2, 74}, {2, 1, 72}, {3, 1, 69}},
      {{0, 1.5, 70}, {1.5, 0.5, 72}, {2, 1, 74}, {3, 1, 77}},
      {{0, 3, 76}, {3, 1, 72}},
      {{0, 1.5, 72}, {1.5, 0.5, 74}, {2, 1, 76}, {3, 1, 79}},
      {{0, 1.5, 77}, {1.5, 0.5, 76}, {2, 2, 74}},
      {{0, 1, 74}, {1, 1, 76}, {2, 1, 77}, {3, 1, 79}},
      {{0, 2.5, 77}, {2.5, 1.5, 72}},
  };
  for (int b = 0; b < introBars + loopBars; ++b) {
    // Chords follow the absolute bar number, so the intro bars take F and Dm and the loop opens on
    // Bb. The eight loop bars run the cycle twice, so the step from bar 9 (Dm) back to bar 2 (Bb)
    // matches the same step inside the loop.
    const Chord& c = chords[b % 4];
    double t = b * bar;
    // The pad plays the chord an octave up and stops 0.05 s before the bar ends. The bass plays
    // the root an octave below on beats 1 and 3 and the fifth on the last half beat.
    for (int n : {c.root + 12, c.third + 12, c.fifth + 12}) Pad(s, t, bar - 0.05, n, 0.05f);
    Bass(s, t, 2 * beat, c.root - 12, 0.22f);
    Bass(s, t + 2 * beat, 1.5 * beat, c.root - 12, 0.16f);
    Bass(s, t + 3.5 * beat, 0.5 * beat, c.fifth - 12, 0.14f);
    // Arpeggio in eighths.
    const int arp[8] = {c.root + 12, c.fifth + 12, c.third + 24, c.fifth + 12, c.root + 24, c.fifth + 12, c.third + 24, c.fifth + 12};
    // Eighth-note arpeggio alternating left and right at ±0.4, louder in the intro where it
    // carries the music alone.
    for (int k = 0; k < 8; ++k) Bell(s, t + k * beat / 2, arp[k], b < introBars ? 0.05f : 0.035f, k % 2 ? 0.4f : -0.4f, 4.0);
    if (b >= introBars)
      for (const N& n : melody[b - introBars]) Piano(s, t + n.b * beat, n.len * beat, n.note, 0.22f, 0.1f);
  }
  // Reverb runs before the fold, so its tail is folded into the loop start too.
  Reverb(s, 0.35f);
  // The tail of the last bar rings on into the loop start: fold what runs
  // past the end back over the beginning of the loop so the join is seamless.
  const size_t end = static_cast<size_t>(total * kRate), at = static_cast<size_t>(loopStart * kRate);
  // at plus the 2.5 s tail lies well before end (5.7 s + 2.5 s < 28.6 s), so folded samples never
  // land on samples still to be read.
  for (size_t i = end; i < s.size(); ++i) {
    s.l[at + i - end] += s.l[i];
    s.r[at + i - end] += s.r[i];
  }
  s.l.resize(end);
  s.r.resize(end);
  Normalise(s, 0.7f);
  if (!WriteOgg(path, s, 0.35f)) return 1;
  FILE* f = std::fopen(loopFile.c_str(), "w");
  if (!f) return 1;
  // 5.714 s rounds to 5714, the integer that mkconfig's --music-loop reads back.
  std::fprintf(f, "%d\n", static_cast<int>(std::lround(loopStart * 1000)));
  return std::fclose(f) == 0 ? 0 : 1;
}

int Effects(const std::string& dir) {
  {  // A school chime: four notes.
    Stereo s(4.2);
    const int notes[4] = {76, 72, 74, 67};
    // Four bells 0.6 s apart; the last one starts at 1.8 s, and its 2 s fits within the 4.2 s
    // buffer.
    for (int i = 0; i < 4; ++i) Bell(s, i * 0.6, notes[i], 0.5f, 0, 1.6);
    Reverb(s, 0.4f);
    Normalise(s, 0.6f);
    if (!WriteOgg(dir + "/se_chime.ogg", s, 0.3f)) return 1;
  }
  {  // A sparkle: a fast rising run of high bells.
    Stereo s(2.0);
    // Pitch climbs by (i × 7) mod 12 plus 2 every third note, giving 84, 91, 86, 95 and so on,
    // while the pan sweeps from -0.8 to 0.64.
    for (int i = 0; i < 10; ++i) Bell(s, i * 0.045, 84 + (i * 7) % 12 + (i / 3) * 2, 0.3f, -0.8f + 0.16f * i, 5.0);
    Reverb(s, 0.5f);
    Normalise(s, 0.5f);
    if (!WriteOgg(dir + "/se_kira.ogg", s, 0.3f)) return 1;
  }
  {  // A light footstep-like knock, twice: a door.
    Stereo s(0.8);
    uint32_t seed = 5;
    for (int k = 0; k < 2; ++k) {
      size_t i0 = static_cast<size_t>(k * 0.22 * kRate);
      float lp = 0;
      for (size_t i = 0; i < static_cast<size_t>(0.15 * kRate); ++i) {
        double t = static_cast<double>(i) / kRate;
        // A linear congruential generator with a fixed seed. The 16 bits from bit 9 up are scaled
        // to -1..1.
        seed = seed * 1664525u + 1013904223u;
        float noise = ((seed >> 9) & 0xFFFF) / 32768.0f - 1.0f;
        // A one-pole low-pass softens the noise. With the 180 Hz thump and a 25 ms decay it makes
        // each knock, and the two knocks are 0.22 s apart.
        lp = lp * 0.85f + noise * 0.15f;
        double v = (std::sin(2 * kPi * 180 * t) * 0.8 + lp * 2.0) * std::exp(-t * 40);
        s.Add(i0 + i, static_cast<float>(v), 0);
      }
    }
    Normalise(s, 0.6f);
    if (!WriteOgg(dir + "/se_knock.ogg", s, 0.3f)) return 1;
  }
  {  // Interface: a hover tick and a choice click.
    Stereo a(0.25), b(0.6);
    Bell(a, 0, 96, 0.3f, 0, 18.0);
    Bell(b, 0, 84, 0.4f, 0, 8.0);
    Bell(b, 0.06, 91, 0.3f, 0, 8.0);
    Normalise(a, 0.35f);
    Normalise(b, 0.45f);
    // Both files are needed; the first failure stops the rest.
    if (!WriteOgg(dir + "/sse04.ogg", a, 0.3f) || !WriteOgg(dir + "/sse03.ogg", b, 0.3f)) return 1;
  }
  {  // Manga symbol: a small "pop".
    Stereo s(0.4);
    for (size_t i = 0; i < s.size(); ++i) {
      double t = static_cast<double>(i) / kRate;
      // Frequency falls from 1400 Hz toward 500 Hz with a 50 ms time constant, while the level
      // dies with about a 71 ms time constant.
      double f = 500 + 900 * std::exp(-t * 20);
      s.Add(i, static_cast<float>(std::sin(2 * kPi * f * t) * std::exp(-t * 14)), 0);
    }
    Normalise(s, 0.45f);
    if (!WriteOgg(dir + "/se_pop.ogg", s, 0.3f)) return 1;
  }
  return 0;
}

// A voice line: "ne?" sung by a formant voice (a glottal pulse train through
// three vowel resonances), light and breathy.
int Voice(const std::string& path) {
  Stereo s(1.3);
  struct Formant { double f, bw, gain; };
  auto vowelE = std::vector<Formant>{{480, 80, 1.0}, {2000, 120, 0.5}, {2700, 160, 0.3}};
  const size_t n = s.size();
  std::vector<double> src(n, 0.0);
  double phase = 0;
  uint32_t seed = 9;
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    // Pitch rises like a question.
    double f0 = 270 + 90 * std::pow(std::max(0.0, t - 0.25) / 0.7, 2) + 4 * std::sin(2 * kPi * 5.5 * t);
    // Phase advances by the period fraction each sample and wraps at 1, so the pulse follows the
    // changing pitch without jumps.
    phase += f0 / kRate;
    if (phase >= 1) phase -= 1;
    double pulse = phase < 0.4 ? std::sin(kPi * phase / 0.4) : 0;  // a rounded glottal pulse
    seed = seed * 1664525u + 1013904223u;
    double breath = (((seed >> 9) & 0xFFFF) / 32768.0 - 1.0) * 0.12;
    // Fades in from 0.08 s to 0.13 s and out from 0.80 s to 1.05 s; the rest of the 1.3 s buffer
    // leaves room for the reverb.
    double env = std::min(1.0, std::max(0.0, (t - 0.08) / 0.05)) * std::min(1.0, std::max(0.0, (1.05 - t) / 0.25));
    // The "n": nasal hum before the vowel opens.
    double nasal = t < 0.16 ? 1.0 : 0.0;
    // Over a period the half-sine pulse averages 0.4 × 2/π ≈ 0.25, so subtracting 0.25 roughly
    // removes its constant offset. During the nasal the source is held at half level.
    src[i] = (pulse - 0.25 + breath) * env * (nasal ? 0.5 : 1.0);
  }
  std::vector<double> out(n, 0.0);
  for (const Formant& fm : vowelE) {
    // Each formant is a two-pole resonator. r sets the bandwidth (80 Hz gives r ≈ 0.994), c sets
    // the centre frequency, and (1 - r) scales the input down.
    double r = std::exp(-kPi * fm.bw / kRate);
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < n; ++i) {
      double t = static_cast<double>(i) / kRate;
      // During the nasal the first resonance drops to 250 Hz and the others sit 10 % higher.
      double f = t < 0.16 ? (fm.f < 1000 ? 250 : fm.f * 1.1) : fm.f;  // the nasal's low resonance
      double c = 2 * r * std::cos(2 * kPi * f / kRate);
      double y = (1 - r) * src[i] + c * y1 - r * r * y2;
      y2 = y1;
      y1 = y;
      out[i] += y * fm.gain;
    }
  }
  for (size_t i = 0; i < n; ++i) s.Add(i, static_cast<float>(out[i]), 0);
  Reverb(s, 0.15f);
  Normalise(s, 0.6f);
  return WriteOgg(path, s, 0.4f) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tavo_mksound MUSIC_DIR EFFECT_DIR VOICE_DIR LOOP_FILE\n");
    return 2;
  }
  // Stops at the first failure: music first (which also writes LOOP_FILE), then the effects, then
  // the voice, with one message for all three.
  if (Music(std::string(argv[1]) + "/BGM01.OGG", argv[4]) != 0 || Effects(argv[2]) != 0 ||
      Voice(std::string(argv[3]) + "/hina_001.ogg") != 0) {
    std::fprintf(stderr, "tavo_mksound: cannot write the sounds\n");
    return 1;
  }
  return 0;
}
