// The software mixer. Every playing handle is a voice that pulls frames
// from its decoder, resamples linearly to 44100 Hz and adds into an int32
// accumulator with its gain; the sum is clipped to 16 bits. All arithmetic
// after the gains is integer, so the same calls always give the same
// samples (headless runs and tests rely on that).
//
// The SDL audio callback runs on SDL's thread, so every entry point takes
// the one mutex; in a headless run everything happens on the caller's
// thread inside FlipScreen.
#include "platform/sound.h"

#include <SDL.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"

namespace kit {

namespace {

using Bytes = std::vector<uint8_t>;
using Pcm = std::vector<int16_t>;

// ---------------------------------------------------------------------------
// Decoders. Each yields interleaved 16-bit frames of one or two channels at
// the source's own rate.

class Source {
 public:
  virtual ~Source() = default;
  virtual int Channels() const = 0;
  virtual int Rate() const = 0;
  // Length is in frames; -1 means unbounded, which Pull and SetSoundLoopStartFrame treat as any
  // loop start being allowed.
  virtual int64_t Length() const = 0;
  virtual int64_t Tell() const = 0;
  // Up to `frames` frames; 0 at the end.
  virtual int Read(int16_t* out, int frames) = 0;
  virtual bool Seek(int64_t frame) = 0;
};

// Decoded PCM in memory: WAV, MP3 (decoded whole at load) and the stream
// buffers, which the engine writes into while they play.
class PcmSource final : public Source {
 public:
  // The samples are shared, so a stream buffer's owner can write through Data() while this source
  // reads them.
  PcmSource(std::shared_ptr<Pcm> pcm, int channels, int rate) : pcm_(std::move(pcm)), channels_(channels), rate_(rate) {}
  int Channels() const override { return channels_; }
  int Rate() const override { return rate_; }
  int64_t Length() const override { return static_cast<int64_t>(pcm_->size()) / channels_; }
  int64_t Tell() const override { return pos_; }
  int Read(int16_t* out, int frames) override {
    // Only what is left is copied: with Length 1000 and pos_ 990, a request for 256 frames yields
    // 10.
    const int64_t n = std::min<int64_t>(frames, Length() - pos_);
    if (n <= 0) return 0;
    std::memcpy(out, pcm_->data() + pos_ * channels_, static_cast<size_t>(n * channels_) * sizeof(int16_t));
    pos_ += n;
    return static_cast<int>(n);
  }
  bool Seek(int64_t frame) override {
    // Seeking exactly to Length is allowed; the next Read then returns 0.
    if (frame < 0 || frame > Length()) return false;
    pos_ = frame;
    return true;
  }
  Pcm& Data() { return *pcm_; }

 private:
  std::shared_ptr<Pcm> pcm_;
  int channels_;
  int rate_;
  int64_t pos_ = 0;
};

// Frames appended by the caller as it decodes them (the sound of a movie),
// always at the mixer's rate and in stereo. Running dry yields a short
// stretch of silence rather than the end, so the voice keeps its place
// until more arrives.
class QueueSource final : public Source {
 public:
  int Channels() const override { return 2; }
  int Rate() const override { return kMixRate; }
  int64_t Length() const override { return -1; }
  int64_t Tell() const override { return read_; }
  int Read(int16_t* out, int frames) override {
    const int64_t have = static_cast<int64_t>(pcm_.size() / 2) - head_;
    if (have <= 0) {
      // The silence is not added to read_, so Tell stays where the real frames ended while the
      // queue is dry.
      const int n = std::min(frames, 32);
      std::memset(out, 0, static_cast<size_t>(n) * 2 * sizeof(int16_t));
      return n;
    }
    const int n = static_cast<int>(std::min<int64_t>(frames, have));
    std::memcpy(out, pcm_.data() + head_ * 2, static_cast<size_t>(n) * 2 * sizeof(int16_t));
    head_ += n;
    read_ += n;
    // Drop what has been read once it makes up most of the buffer.
    if (head_ > 8192 && head_ * 2 > static_cast<int64_t>(pcm_.size() / 2)) {
      pcm_.erase(pcm_.begin(), pcm_.begin() + head_ * 2);
      head_ = 0;
    }
    return n;
  }
  // Seek never moves the queue, and Read never returns 0, so a looping queue never reaches the
  // loop step in Pull.
  bool Seek(int64_t) override { return true; }  // a queue plays on from where it is
  void Append(const int16_t* frames, int count) { pcm_.insert(pcm_.end(), frames, frames + static_cast<size_t>(count) * 2); }
  int64_t Pending() const { return static_cast<int64_t>(pcm_.size() / 2) - head_; }
  void Clear() {
    pcm_.clear();
    head_ = 0;
  }

 private:
  Pcm pcm_;
  int64_t head_ = 0;   // frames of pcm_ already read
  int64_t read_ = 0;   // frames read since creation
};

// Ogg Vorbis, decoded as it plays from the file's bytes in memory; seeks
// are sample exact, which keeps loop joins seamless.
class VorbisSource final : public Source {
 public:
  static std::unique_ptr<VorbisSource> Open(std::shared_ptr<const Bytes> bytes) {
    // The object lives on the heap, so the pointer handed to libvorbisfile as its data source
    // stays valid however the unique_ptr is moved.
    std::unique_ptr<VorbisSource> s(new VorbisSource(std::move(bytes)));
    ov_callbacks cb{&VorbisSource::CbRead, &VorbisSource::CbSeek, nullptr, &VorbisSource::CbTell};
    if (ov_open_callbacks(s.get(), &s->vf_, nullptr, 0, cb) != 0) return nullptr;
    // open_ is set only after ov_open_callbacks succeeds, so the destructor calls ov_clear only
    // for a file that was opened; an early nullptr return destroys s through that destructor.
    s->open_ = true;
    const vorbis_info* info = ov_info(&s->vf_, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) return nullptr;
    s->channels_ = info->channels;
    s->rate_ = static_cast<int>(info->rate);
    s->length_ = ov_pcm_total(&s->vf_, -1);
    return s;
  }
  ~VorbisSource() override {
    if (open_) ov_clear(&vf_);
  }
  int Channels() const override { return channels_; }
  int Rate() const override { return rate_; }
  int64_t Length() const override { return length_; }
  int64_t Tell() const override { return pos_; }
  int Read(int16_t* out, int frames) override {
    int done = 0;
    int holes = 0;
    while (done < frames) {
      int section = 0;
      // The request is in bytes: frames times channels times 2 bytes per 16-bit sample.
      const int want = (frames - done) * channels_ * 2;
      // ov_read asks for little-endian (0), 2-byte words (2) and signed (1) samples; it may return
      // fewer bytes than asked, hence the loop.
      long got = ov_read(&vf_, reinterpret_cast<char*>(out + done * channels_), want, 0, 2, 1, &section);
      // Zero from ov_read is the end of the stream.
      if (got == 0) break;
      if (got < 0) {
        // A hole or a damaged page: skip it, but do not spin on a stream
        // that only yields errors.
        if (got == OV_HOLE && ++holes < 64) continue;
        break;
      }
      // A chained stream may change its layout; only the first one's is honoured.
      const vorbis_info* info = ov_info(&vf_, section);
      // A section with another channel count ends this Read early, so its frames are never written
      // with the wrong layout.
      if (info && info->channels != channels_) break;
      done += static_cast<int>(got / (channels_ * 2));
    }
    pos_ += done;
    return done;
  }
  bool Seek(int64_t frame) override {
    if (ov_pcm_seek(&vf_, frame) != 0) return false;
    pos_ = frame;
    return true;
  }

 private:
  explicit VorbisSource(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}

  static size_t CbRead(void* ptr, size_t size, size_t nmemb, void* self) {
    auto* s = static_cast<VorbisSource*>(self);
    if (size == 0) return 0;
    // left counts the bytes still unread, and only whole items are returned: size 1, nmemb 4096
    // with 100 bytes left gives 100.
    const size_t left = s->bytes_->size() - s->cursor_;
    const size_t n = std::min(nmemb, left / size);
    std::memcpy(ptr, s->bytes_->data() + s->cursor_, n * size);
    s->cursor_ += n * size;
    return n;
  }
  static int CbSeek(void* self, ogg_int64_t offset, int whence) {
    auto* s = static_cast<VorbisSource*>(self);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->cursor_)
                                                               : static_cast<int64_t>(s->bytes_->size());
    int64_t to = base + offset;
    // Seeks before the start or past the end are refused with -1 and the cursor stays where it
    // was.
    if (to < 0 || to > static_cast<int64_t>(s->bytes_->size())) return -1;
    s->cursor_ = static_cast<size_t>(to);
    return 0;
  }
  static long CbTell(void* self) { return static_cast<long>(static_cast<VorbisSource*>(self)->cursor_); }

  std::shared_ptr<const Bytes> bytes_;
  size_t cursor_ = 0;
  OggVorbis_File vf_{};
  bool open_ = false;
  int channels_ = 0;
  int rate_ = 0;
  int64_t length_ = 0;
  int64_t pos_ = 0;
};


// RIFF WAVE with PCM of 8 or 16 bits, one or two channels, any rate.
std::unique_ptr<Source> OpenWav(const Bytes& b) {
  // Twelve bytes hold the RIFF tag, the file size and the WAVE tag; chunks begin after them.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return nullptr;
  int channels = 0, rate = 0, bits = 0;
  bool haveFmt = false;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint8_t* h = b.data() + pos;
    const size_t len = Le32(h + 4);
    const size_t body = pos + 8;
    // avail clamps a chunk to the bytes present, so a truncated data chunk still yields the frames
    // it holds.
    const size_t avail = std::min(len, b.size() - body);
    if (std::memcmp(h, "fmt ", 4) == 0 && avail >= 16) {
      int tag = Le16(b.data() + body);
      channels = Le16(b.data() + body + 2);
      rate = static_cast<int>(Le32(b.data() + body + 4));
      bits = Le16(b.data() + body + 14);
      // WAVE_FORMAT_EXTENSIBLE carries the real tag in its sub-format.
      if (tag == 0xFFFE && avail >= 26) tag = Le16(b.data() + body + 24);
      // Only integer PCM (tag 1) of mono or stereo at 8 or 16 bits and a rate up to 384000 is
      // accepted; anything else fails the whole file.
      if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate <= 0 || rate > 384000) return nullptr;
      haveFmt = true;
    } else if (std::memcmp(h, "data", 4) == 0 && haveFmt) {
      const int bytesPerFrame = channels * bits / 8;
      // Whole frames only: 16-bit stereo is 4 bytes a frame, so a 1023-byte data chunk gives 255
      // frames.
      const size_t frames = avail / static_cast<size_t>(bytesPerFrame);
      auto pcm = std::make_shared<Pcm>(frames * static_cast<size_t>(channels));
      const uint8_t* d = b.data() + body;
      if (bits == 8) {
        // 8-bit samples are unsigned around 128: 255 becomes 127*256 = 32512 and 0 becomes -32768.
        for (size_t i = 0; i < pcm->size(); ++i) (*pcm)[i] = static_cast<int16_t>((d[i] - 128) * 256);
      } else {
        for (size_t i = 0; i < pcm->size(); ++i) (*pcm)[i] = static_cast<int16_t>(Le16(d + 2 * i));
      }
      return std::make_unique<PcmSource>(std::move(pcm), channels, rate);
    }
    // RIFF chunks are padded to an even length, so an odd length skips one more byte.
    pos = body + len + (len & 1);
  }
  return nullptr;
}

// MP3 through libmpg123, decoded whole: the engine uses MP3 only for short
// effects.
std::unique_ptr<Source> OpenMp3(const Bytes& b) {
  // The library is initialised once, on the first MP3, by the static local's one-time
  // initialisation.
  static const bool initialised = [] {
    mpg123_init();
    return true;
  }();
  (void)initialised;
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return nullptr;
  // The guard deletes the handle on every return path below.
  std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> guard(h, [](mpg123_handle* p) { mpg123_delete(p); });
  mpg123_param(h, MPG123_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  // After format_none, every rate is allowed but only mono or stereo signed 16-bit output, so the
  // decoder converts to that encoding.
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h) != MPG123_OK) return nullptr;

  auto pcm = std::make_shared<Pcm>();
  long rate = 0;
  int channels = 0, encoding = 0;
  std::vector<unsigned char> out(1 << 16);
  const unsigned char* in = b.data();
  size_t inSize = b.size();
  for (int guardLoops = 0; guardLoops < 1 << 24; ++guardLoops) {
    size_t done = 0;
    // The whole file is fed on the first call; later calls pass no input and only drain decoded
    // output, up to 2^24 calls in all.
    int rc = mpg123_decode(h, in, inSize, out.data(), out.size(), &done);
    in = nullptr;
    inSize = 0;
    // The format is known only after NEW_FORMAT; until then channels is 0 and output is not kept.
    if (rc == MPG123_NEW_FORMAT) {
      mpg123_getformat(h, &rate, &channels, &encoding);
      if (channels < 1 || channels > 2 || encoding != MPG123_ENC_SIGNED_16) return nullptr;
    }
    if (done > 0 && channels > 0) {
      const size_t n = done / 2;
      const size_t at = pcm->size();
      pcm->resize(at + n);
      std::memcpy(pcm->data() + at, out.data(), n * 2);
    }
    // NEED_MORE means all fed input is used up, since nothing more will be fed; DONE and ERR also
    // end decoding with what was gathered.
    if (rc == MPG123_NEED_MORE || rc == MPG123_DONE || rc == MPG123_ERR) break;
  }
  if (channels == 0 || rate <= 0 || pcm->empty()) return nullptr;
  // A trailing odd sample is trimmed: 1001 stereo samples become 1000, that is 500 frames.
  pcm->resize(pcm->size() / static_cast<size_t>(channels) * static_cast<size_t>(channels));
  return std::make_unique<PcmSource>(std::move(pcm), channels, static_cast<int>(rate));
}

std::unique_ptr<Source> OpenSource(std::shared_ptr<const Bytes> bytes) {
  const Bytes& b = *bytes;
  // The file type is chosen by its first bytes; anything not Ogg or RIFF is tried as MP3. Only the
  // Vorbis source keeps the bytes, as the other two decode them whole.
  if (b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0) return VorbisSource::Open(std::move(bytes));
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0) return OpenWav(b);
  return OpenMp3(b);
}

// ---------------------------------------------------------------------------
// Voices

constexpr int kChunkFrames = 256;
// Streams are rewritten while they play; reading ahead only a little keeps
// the frames heard close to what the buffer holds.
constexpr int kStreamChunkFrames = 32;
// Q32 fixed point: kOne is one source frame in the resampler's position.
constexpr uint64_t kOne = uint64_t{1} << 32;

constexpr int kMaxSounds = 4096;
// Uses per slot wrap at 524287 (0x7FFFFFFF / 4096), so the largest handle, 524286*4096 + 4095,
// still fits an int.
constexpr int kHandleUses = 0x7FFFFFFF / kMaxSounds;

struct Voice {
  int handle = -1;
  std::unique_ptr<Source> src;
  // Non-owning; points into src when the voice is a stream buffer.
  PcmSource* stream = nullptr;   // set for stream buffers
  QueueSource* queue = nullptr;  // set for queued sounds
  bool playing = false;
  bool looping = false;
  int64_t loopStart = 0;         // frames
  int centibels = 0;
  int level = 255;               // as SetSoundVolume set it, -1 when set in centibels
  int pan = 0;
  // Q16 gain, 65536 being unity; gainL and gainR add the pan.
  int32_t gain = 65536;
  int32_t gainL = 65536, gainR = 65536;
  // Resampler: f0 is the frame being heard, f1 the next; frac the Q32
  // position between them.
  uint64_t step = kOne;
  uint64_t frac = 0;
  bool primed = false;
  int16_t f0[2] = {}, f1[2] = {};
  bool f0valid = false, f1valid = false;
  int64_t f0index = 0, f1index = 0;
  int16_t chunk[kChunkFrames * 2] = {};
  int chunkLen = 0, chunkPos = 0;
  // The source frame number of chunk[0], so a frame's number is chunkStart plus its place in the
  // chunk.
  int64_t chunkStart = 0;
};

struct WavWriter {
  FILE* file = nullptr;
  uint64_t dataBytes = 0;
};

struct MixerState {
  std::vector<std::unique_ptr<Voice>> voices;  // by slot
  std::vector<int> uses;                       // per slot: handles given out
  bool open = false;
  bool sdl = false;
  bool noDevice = false;  // a window run found no audio device: sound is off
  SDL_AudioDeviceID device = 0;
  WavWriter wav;
  // Frames mixed since the output opened, counted even when no voice plays.
  int64_t mixed = 0;
  std::vector<int32_t> acc;
  std::vector<int16_t> frameBuf;
};

// Guards g_mix and every voice, as the SDL callback mixes on its own thread.
std::mutex g_mu;
MixerState g_mix;

// A handle is a slot and that slot's use count, so a deleted handle never
// reaches the sound that later takes its slot.
int SlotOf(int handle) { return handle % kMaxSounds; }

Voice* Find(int handle) {
  if (handle < 0) return nullptr;
  const size_t slot = static_cast<size_t>(SlotOf(handle));
  // A handle whose slot now holds a later use's handle is treated as unknown.
  if (slot >= g_mix.voices.size() || !g_mix.voices[slot] || g_mix.voices[slot]->handle != handle) return nullptr;
  return g_mix.voices[slot].get();
}

// Callers check Find first; the slot's use count is kept, so the next sound there gets a new
// handle.
void Free(int handle) { g_mix.voices[static_cast<size_t>(SlotOf(handle))].reset(); }

int AddVoice(std::unique_ptr<Voice> v) {
  // step is the source rate over the mix rate in Q32: a 22050 Hz source at 44100 Hz gives 2^31,
  // half a source frame per output frame.
  v->step = (static_cast<uint64_t>(v->src->Rate()) << 32) / kMixRate;
  size_t slot = 0;
  while (slot < g_mix.voices.size() && g_mix.voices[slot]) ++slot;
  if (slot == kMaxSounds) return -1;
  if (slot == g_mix.voices.size()) g_mix.voices.emplace_back();
  if (slot == g_mix.uses.size()) g_mix.uses.push_back(0);
  const int use = g_mix.uses[slot]++ % kHandleUses;
  v->handle = use * kMaxSounds + static_cast<int>(slot);
  const int handle = v->handle;
  g_mix.voices[slot] = std::move(v);
  return handle;
}

void UpdateGains(Voice& v) {
  // Pan lowers the far side only.
  const int32_t left = v.pan > 0 ? CentibelsToGain(-v.pan) : 65536;
  const int32_t right = v.pan < 0 ? CentibelsToGain(v.pan) : 65536;
  // Volume and pan gains multiply in Q16, so the product is shifted back by 16 bits.
  v.gainL = static_cast<int32_t>((int64_t{v.gain} * left) >> 16);
  v.gainR = static_cast<int32_t>((int64_t{v.gain} * right) >> 16);
}

// The read-ahead is dropped and the next mix primes from wherever the source now is, so seeks and
// clears take effect at once.
void Unprime(Voice& v) {
  v.primed = false;
  v.chunkLen = v.chunkPos = 0;
  v.chunkStart = v.src->Tell();
}

// Next source frame (both sides; mono doubled), looping at the end when
// the voice loops.
bool Pull(Voice& v, int16_t fr[2], int64_t* index) {
  if (v.chunkPos == v.chunkLen) {
    // Streams and queues read 32 frames at a time, other sounds 256.
    const int cap = v.stream || v.queue ? kStreamChunkFrames : kChunkFrames;
    v.chunkStart = v.src->Tell();
    int n = v.src->Read(v.chunk, cap);
    if (n == 0 && v.looping) {
      // The loop goes to loopStart when it lies inside the source or the length is unknown,
      // otherwise to frame 0.
      const int64_t to = v.loopStart < v.src->Length() || v.src->Length() < 0 ? v.loopStart : 0;
      if (v.src->Seek(to)) {
        v.chunkStart = v.src->Tell();
        n = v.src->Read(v.chunk, cap);
      }
    }
    v.chunkLen = n;
    v.chunkPos = 0;
    // Zero frames after any loop attempt is the end of the voice.
    if (n == 0) return false;
  }
  const int ch = v.src->Channels();
  const int16_t* p = v.chunk + v.chunkPos * ch;
  fr[0] = p[0];
  fr[1] = ch == 2 ? p[1] : p[0];
  *index = v.chunkStart + v.chunkPos;
  ++v.chunkPos;
  return true;
}

void Prime(Voice& v) {
  v.f0valid = Pull(v, v.f0, &v.f0index);
  v.f1valid = v.f0valid && Pull(v, v.f1, &v.f1index);
  // With no next frame the resampler interpolates towards silence over the last source frame.
  if (!v.f1valid) v.f1[0] = v.f1[1] = 0;
  v.frac = 0;
  v.primed = true;
}

void MixVoice(Voice& v, int32_t* acc, int frames) {
  if (!v.primed) Prime(v);
  for (int i = 0; i < frames; ++i) {
    // The source has run out: the voice stops and its remaining output frames get nothing added.
    if (!v.f0valid) {
      v.playing = false;
      return;
    }
    // The top 16 bits of the Q32 fraction give a Q16 weight: frac 2^31 gives t 32768, the
    // midpoint.
    const int32_t t = static_cast<int32_t>(v.frac >> 16);  // 0..65535
    // Linear interpolation: f0 100, f1 300 and t 32768 give 100 + (200*32768 >> 16) = 200.
    const int32_t l = v.f0[0] + static_cast<int32_t>((static_cast<int64_t>(v.f1[0] - v.f0[0]) * t) >> 16);
    const int32_t r = v.f0[1] + static_cast<int32_t>((static_cast<int64_t>(v.f1[1] - v.f0[1]) * t) >> 16);
    acc[2 * i] += static_cast<int32_t>((static_cast<int64_t>(l) * v.gainL) >> 16);
    acc[2 * i + 1] += static_cast<int32_t>((static_cast<int64_t>(r) * v.gainR) >> 16);
    v.frac += v.step;
    // A step above one, as for a 48000 Hz source, can move past more than one source frame per
    // output frame.
    while (v.frac >= kOne) {
      v.frac -= kOne;
      std::memcpy(v.f0, v.f1, sizeof v.f0);
      v.f0valid = v.f1valid;
      v.f0index = v.f1index;
      if (v.f1valid) v.f1valid = Pull(v, v.f1, &v.f1index);
      if (!v.f1valid) v.f1[0] = v.f1[1] = 0;
    }
  }
}

void MixLocked(int16_t* out, int frames) {
  // The accumulator is zeroed each call; 32-bit sums keep several loud voices from wrapping before
  // the clip.
  g_mix.acc.assign(static_cast<size_t>(frames) * 2, 0);
  for (auto& v : g_mix.voices) {
    if (v && v->playing) MixVoice(*v, g_mix.acc.data(), frames);
  }
  // Clipping happens only on the sum: two voices at 20000 each give 40000, written as 32767.
  for (size_t i = 0; i < g_mix.acc.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(g_mix.acc[i], -32768, 32767));
  g_mix.mixed += frames;
}

// ---------------------------------------------------------------------------
// WAV capture of a headless run: 16-bit stereo at the mixer rate. The sizes
// in the header are written when the capture ends.

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WavHeader(uint8_t h[44], uint64_t dataBytes) {
  // The data size is capped so that 36 plus it fits 32 bits; a longer capture keeps writing but
  // its header sizes stay at the cap.
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // data.
  PutLe32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  h[20] = 1, h[21] = 0;                    // PCM
  h[22] = kMixChannels, h[23] = 0;
  PutLe32(h + 24, kMixRate);
  // Byte rate and block align for 16-bit samples: 44100 * 2 * 2 = 176400 bytes a second for
  // stereo.
  PutLe32(h + 28, kMixRate * kMixChannels * 2);
  h[32] = kMixChannels * 2, h[33] = 0;
  h[34] = 16, h[35] = 0;
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data);
}

bool OpenWavCapture(const std::string& path) {
  g_mix.wav.file = std::fopen(path.c_str(), "wb");
  if (!g_mix.wav.file) return false;
  uint8_t h[44];
  WavHeader(h, 0);
  // A header with zero sizes holds the place; CloseWavCapture rewrites it with the real sizes.
  std::fwrite(h, 1, sizeof h, g_mix.wav.file);
  g_mix.wav.dataBytes = 0;
  return true;
}

void CloseWavCapture() {
  if (!g_mix.wav.file) return;
  uint8_t h[44];
  WavHeader(h, g_mix.wav.dataBytes);
  // Back to the start to overwrite the placeholder header.
  std::fseek(g_mix.wav.file, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, g_mix.wav.file);
  if (std::fclose(g_mix.wav.file) != 0) std::fprintf(stderr, "tavo: cannot finish the audio capture\n");
  g_mix.wav.file = nullptr;
}

void AppendWav(const int16_t* s, int frames) {
  if (!g_mix.wav.file) return;
  // The buffer holds one present's stereo 16-bit frames; longer inputs go out in pieces of that
  // size.
  uint8_t buf[kHeadlessFramesPerPresent * 4];
  const int16_t* p = s;
  int left = frames;
  while (left > 0) {
    const int n = std::min(left, kHeadlessFramesPerPresent);
    for (int i = 0; i < n * 2; ++i) {
      // Samples are written low byte first, whatever the host's byte order.
      buf[2 * i] = static_cast<uint8_t>(p[i] & 0xFF);
      buf[2 * i + 1] = static_cast<uint8_t>((p[i] >> 8) & 0xFF);
    }
    std::fwrite(buf, 1, static_cast<size_t>(n) * 4, g_mix.wav.file);
    g_mix.wav.dataBytes += static_cast<uint64_t>(n) * 4;
    p += n * 2;
    left -= n;
  }
}

// ---------------------------------------------------------------------------
// SDL audio. The driver is named rather than guessed: probing every driver
// on a machine without sound fills stderr, and ALSA without a card is
// hopeless anyway.

void SDLCALL AudioCallback(void*, Uint8* stream, int len) {
  std::lock_guard<std::mutex> lock(g_mu);
  // len is in bytes; a 16-bit stereo frame is 4 of them.
  MixLocked(reinterpret_cast<int16_t*>(stream), len / 4);
}

bool HaveAlsaDevice() {
  std::FILE* f = std::fopen("/proc/asound/pcm", "r");
  if (!f) return false;
  // An empty listing means ALSA knows no PCM device.
  const int c = std::fgetc(f);
  std::fclose(f);
  return c != EOF;
}

bool OpenSdlAudio() {
  std::vector<std::string> drivers;
  const char* env = std::getenv("SDL_AUDIODRIVER");
  if (env && *env) {
    drivers.emplace_back(env);
  } else {
    drivers = {"pipewire", "pulseaudio"};
    if (HaveAlsaDevice()) drivers.emplace_back("alsa");
  }
  for (const std::string& name : drivers) {
    // Each driver is tried in turn; when its device cannot be opened the subsystem is shut down
    // before the next one.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, name.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = AudioCallback;
    SDL_AudioSpec have{};
    // With no allowed changes SDL converts to the requested format itself, so the callback always
    // gets 16-bit stereo at the mix rate.
    g_mix.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_mix.device != 0) {
      // Unpausing starts the callbacks.
      SDL_PauseAudioDevice(g_mix.device, 0);
      return true;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t CentibelsToGain(int centibels) {
  if (centibels >= 0) return 65536;
  if (centibels <= kSilentCentibels) return 0;
  // gain = 65536 * 10^(cb/2000): -600 gives about 32846 and -2000 gives 6554.
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, centibels / 2000.0)));
}

int OpenSoundOutput() {
  std::unique_lock<std::mutex> lock(g_mu);
  // Opening again while open changes nothing.
  if (g_mix.open) return 0;
  g_mix.mixed = 0;
  if (IsHeadless()) {
    const std::string& path = detail::AudioOutPath();
    // A capture that cannot be written is reported, but the headless output still opens and mixes.
    if (!path.empty() && !OpenWavCapture(path)) {
      std::fprintf(stderr, "tavo: cannot write the audio capture %s\n", path.c_str());
    }
    g_mix.open = true;
    return 0;
  }
  lock.unlock();  // the device starts calling back at once
  const bool ok = OpenSdlAudio();
  lock.lock();
  if (!ok) {
    // Only the first failure is reported; noDevice stays set until ResetSound.
    if (!g_mix.noDevice) std::fprintf(stderr, "tavo: no audio device could be opened; sound is off\n");
    g_mix.noDevice = true;
    return -1;
  }
  g_mix.sdl = true;
  g_mix.open = true;
  return 0;
}

void CloseSoundOutput() {
  SDL_AudioDeviceID device = 0;
  {
    // The device is taken under the lock but closed outside it, as closing waits for a running
    // callback that itself needs g_mu.
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_mix.open) return;
    device = g_mix.device;
    // Zeroed under the lock so a second close finds no device to close.
    g_mix.device = 0;
  }
  if (device != 0) {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::lock_guard<std::mutex> lock(g_mu);
  CloseWavCapture();
  g_mix.open = false;
  g_mix.sdl = false;
}

bool SoundOutputOpen() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_mix.open;
}

int LoadSoundFromMemory(const uint8_t* data, size_t size) {
  if (!data || size == 0) return -1;
  // The data is copied; only a Vorbis source keeps the copy after loading.
  auto bytes = std::make_shared<const Bytes>(data, data + size);
  auto src = OpenSource(std::move(bytes));
  if (!src) return -1;
  auto v = std::make_unique<Voice>();
  v->src = std::move(src);
  std::lock_guard<std::mutex> lock(g_mu);
  return AddVoice(std::move(v));
}

int LoadSound(const std::string& gamePath, int, int) {
  Bytes bytes;
  if (!ReadGameFile(gamePath, &bytes) || bytes.empty()) return -1;
  return LoadSoundFromMemory(bytes.data(), bytes.size());
}

int DeleteSound(int sound, int) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!Find(sound)) return -1;
  Free(sound);
  return 0;
}

void DeleteAllSounds() {
  std::lock_guard<std::mutex> lock(g_mu);
  // Streams and queued sounds go too; the slot use counts stay, so old handles remain unknown.
  g_mix.voices.clear();
}

int PlaySoundHandle(int sound, int playType, int fromStart) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  // Stream buffers are started through PlayStreamBuffer instead.
  if (!v || v->stream) return -1;
  // Without a device nothing would ever play a sound to its end: it counts
  // as finished at once, so that voice waits and auto mode go on.
  if (g_mix.noDevice) return 0;
  if (v->queue) {
    v->playing = true;  // a queue resumes where it stopped
    return 0;
  }
  v->looping = playType == kPlayLoop;
  // Without fromStart a stopped sound resumes where it was, unless it never played or has played
  // to its end.
  if (fromStart || !v->primed || !v->f0valid) {
    v->src->Seek(0);
    Unprime(*v);
  }
  v->playing = true;
  return 0;
}

int StopSoundHandle(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v) return -1;
  v->playing = false;
  return 0;
}

int IsSoundPlaying(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v) return -1;
  return v->playing ? 1 : 0;
}

int SetSoundVolume(int level, int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v) return -1;
  level = std::clamp(level, 0, 255);
  v->level = level;
  // Level scales the gain linearly and is also stored in centibels: 128 gives gain 32896 and about
  // -599 cB.
  v->gain = level * 65536 / 255;
  v->centibels = level == 0 ? kSilentCentibels : static_cast<int>(std::lround(2000.0 * std::log10(level / 255.0)));
  UpdateGains(*v);
  return 0;
}

int GetSoundVolume(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  // -2 for a bad handle, since -1 is what a volume set in centibels reads back as.
  return v ? v->level : -2;
}

int SetSoundVolumeCentibels(int sound, int centibels) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v) return -1;
  v->centibels = std::clamp(centibels, kSilentCentibels, 0);
  // Marks the volume as set in centibels, so GetSoundVolume returns -1.
  v->level = -1;
  v->gain = CentibelsToGain(v->centibels);
  UpdateGains(*v);
  return 0;
}

int GetSoundVolumeCentibels(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  // One below the silent level marks a bad handle.
  return v ? v->centibels : kSilentCentibels - 1;
}

int SetSoundPan(int sound, int pan) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v) return -1;
  v->pan = std::clamp(pan, -10000, 10000);
  UpdateGains(*v);
  return 0;
}

int SetSoundLoopStartFrame(int64_t frame, int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v || v->stream) return -1;
  const int64_t len = v->src->Length();
  // A loop start outside the sound falls back to 0; a sound of unknown length takes any start that
  // is not negative.
  v->loopStart = frame < 0 || (len >= 0 && frame >= len) ? 0 : frame;
  return 0;
}

int SetSoundLoopStartMs(int milliseconds, int sound) {
  // The rate is read under its own lock; the lock is free again before the loop start is set.
  int rate = SoundSampleRate(sound);
  if (rate <= 0) return -1;
  // For example 1500 ms at 44100 Hz is frame 66150; a negative time passes -1, which sets the loop
  // start to 0.
  return SetSoundLoopStartFrame(milliseconds < 0 ? -1 : static_cast<int64_t>(milliseconds) * rate / 1000, sound);
}

int64_t SoundLengthFrames(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  return v ? v->src->Length() : -1;
}

int SoundSampleRate(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  return v ? v->src->Rate() : -1;
}

// ---------------------------------------------------------------------------
// Streams

int CreateStreamBuffer(int channels, int sampleRate, int bytes) {
  if ((channels != 1 && channels != 2) || sampleRate <= 0 || sampleRate > 384000) return -1;
  const int frameBytes = channels * 2;
  // The size must be a whole number of frames and at most 256 MiB.
  if (bytes < frameBytes || bytes % frameBytes != 0 || bytes > (1 << 28)) return -1;
  auto pcm = std::make_shared<Pcm>(static_cast<size_t>(bytes / 2), 0);
  auto src = std::make_unique<PcmSource>(std::move(pcm), channels, sampleRate);
  auto v = std::make_unique<Voice>();
  v->stream = src.get();
  v->src = std::move(src);
  std::lock_guard<std::mutex> lock(g_mu);
  return AddVoice(std::move(v));
}

int ReleaseStreamBuffer(int stream) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(stream);
  if (!v || !v->stream) return -1;
  Free(stream);
  return 0;
}

int WriteStreamBuffer(int stream, int offset, const void* data, int bytes) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(stream);
  if (!v || !v->stream || !data || offset < 0 || bytes < 0 || (offset & 1) || (bytes & 1)) return -1;
  Pcm& pcm = v->stream->Data();
  // The range is checked in bytes, two per stored sample.
  if (static_cast<size_t>(offset) + static_cast<size_t>(bytes) > pcm.size() * 2) return -1;
  std::memcpy(reinterpret_cast<uint8_t*>(pcm.data()) + offset, data, static_cast<size_t>(bytes));
  // Frames already read ahead from the written range are read again.
  if (v->primed) {
    const int frameBytes = v->src->Channels() * 2;
    const int64_t first = offset / frameBytes, last = (offset + bytes - 1) / frameBytes;
    const int64_t aheadFrom = v->f0index + 1;
    const int64_t aheadTo = v->chunkStart + v->chunkLen - 1;
    if (bytes > 0 && first <= aheadTo && last >= aheadFrom && v->f0valid) {
      const int64_t keep = v->f0index;
      // When the heard frame is the buffer's last, reading goes on from frame 0.
      v->src->Seek(keep + 1 < v->src->Length() ? keep + 1 : 0);
      v->chunkLen = v->chunkPos = 0;
      v->f1valid = Pull(*v, v->f1, &v->f1index);
      if (!v->f1valid) v->f1[0] = v->f1[1] = 0;
    }
  }
  return 0;
}

int SetStreamPosition(int stream, int byteOffset) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(stream);
  if (!v || !v->stream) return -1;
  const int frameBytes = v->src->Channels() * 2;
  // The offset is cut down to a whole frame; an offset past the end fails and the position stays.
  if (!v->src->Seek(byteOffset / frameBytes)) return -1;
  Unprime(*v);
  return 0;
}

int GetStreamPosition(int stream) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(stream);
  if (!v || !v->stream) return -1;
  const int frameBytes = v->src->Channels() * 2;
  if (!v->primed) {
    const int64_t at = v->src->Tell();
    // Before playing, a stream at its end reports position 0.
    return static_cast<int>((at >= v->src->Length() ? 0 : at) * frameBytes);
  }
  // While primed, the position is the frame being heard, not how far the source has been read.
  return static_cast<int>(v->f0index * frameBytes);
}

int PlayStreamBuffer(int stream, int looping) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(stream);
  if (!v || !v->stream) return -1;
  v->looping = looping != 0;
  // A stream always loops back to its start.
  v->loopStart = 0;
  // A stream that played to its end starts over; a stopped one resumes.
  if (v->primed && !v->f0valid) {
    v->src->Seek(0);
    Unprime(*v);
  }
  v->playing = true;
  return 0;
}

int StopStreamBuffer(int stream) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(stream);
  if (!v || !v->stream) return -1;
  v->playing = false;
  return 0;
}

int IsStreamPlaying(int stream) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(stream);
  if (!v || !v->stream) return -1;
  return v->playing ? 1 : 0;
}

int SetStreamVolume(int stream, int centibels) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    Voice* v = Find(stream);
    // The check under the lock keeps ordinary sounds out; the lock is released before the centibel
    // setter takes it again.
    if (!v || !v->stream) return -1;
  }
  return SetSoundVolumeCentibels(stream, centibels);
}

// ---------------------------------------------------------------------------
// Queued sounds

int CreateQueuedSound() {
  auto src = std::make_unique<QueueSource>();
  auto v = std::make_unique<Voice>();
  v->queue = src.get();
  v->src = std::move(src);
  std::lock_guard<std::mutex> lock(g_mu);
  return AddVoice(std::move(v));
}

int QueueSoundFrames(int sound, const int16_t* frames, int count) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v || !v->queue || count < 0 || (count > 0 && !frames)) return -1;
  // Without a device the frames are dropped and success is returned.
  if (g_mix.noDevice) return 0;  // nothing would take it out of the queue
  v->queue->Append(frames, count);
  return 0;
}

int64_t QueuedSoundFrames(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v || !v->queue) return -1;
  // Frames read ahead by the resampler count as not yet heard.
  const int64_t ahead = v->primed ? (v->chunkLen - v->chunkPos) + (v->f1valid ? 1 : 0) : 0;
  return v->queue->Pending() + ahead;
}

int ClearQueuedSound(int sound) {
  std::lock_guard<std::mutex> lock(g_mu);
  Voice* v = Find(sound);
  if (!v || !v->queue) return -1;
  v->queue->Clear();
  // Unpriming also drops frames already in the chunk and the resampler, so nothing queued before
  // the clear is heard.
  Unprime(*v);
  return 0;
}

// ---------------------------------------------------------------------------

void MixAudio(int16_t* out, int frames) {
  if (!out || frames <= 0) return;
  std::lock_guard<std::mutex> lock(g_mu);
  MixLocked(out, frames);
}

void MixHeadlessFrame() {
  std::lock_guard<std::mutex> lock(g_mu);
  // Only a headless output mixes here; with a device the SDL callback does.
  if (!g_mix.open || g_mix.sdl) return;
  g_mix.frameBuf.resize(kHeadlessFramesPerPresent * 2);
  MixLocked(g_mix.frameBuf.data(), kHeadlessFramesPerPresent);
  AppendWav(g_mix.frameBuf.data(), kHeadlessFramesPerPresent);
}

void WaitSoundMs(int milliseconds) {
  bool device = false;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    device = g_mix.sdl;
  }
  // Only a real device needs waiting for; a headless run mixes as it presents, so it returns at
  // once.
  if (device && milliseconds > 0) SDL_Delay(static_cast<Uint32>(milliseconds));
}

int64_t MixedFrames() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_mix.mixed;
}

void ResetSound() {
  // CloseSoundOutput takes the lock itself, so it runs before the lock is held here.
  CloseSoundOutput();
  std::lock_guard<std::mutex> lock(g_mu);
  g_mix.voices.clear();
  g_mix.mixed = 0;
  // The missing-device message can appear again on the next open.
  g_mix.noDevice = false;
}

}  // namespace kit
