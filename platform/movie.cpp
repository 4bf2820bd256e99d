// Movies through libavformat and libavcodec. Each open movie reads its file
// in packet order: video frames wait in a short queue with their times,
// audio is resampled to the mixer's format at once and appended to a queued
// sound. The movie keeps a timeline in microseconds from its start that runs
// on across loops; the image shows the last queued frame whose time has been
// reached, and the sound is kept a little ahead of the picture so the mixer
// never runs dry.
#include "platform/movie.h"

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/budget.h"
#include "platform/fs.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/sound.h"

namespace kit {

namespace {

constexpr AVRational kMicro{1, 1000000};
// How far the sound is decoded ahead of the picture.
constexpr int64_t kAudioLeadUs = 250000;
// Decoded frames held back at most (the sound lead must not pull in more),
// and no more than this many bytes of them for large pictures.
constexpr size_t kMaxQueuedFrames = 48;
constexpr size_t kMaxQueuedBytes = size_t{64} << 20;
// A realignment of the sound to its timestamps only past this drift.
constexpr int64_t kAudioSlackFrames = 2048;

int64_t UsToFrames(int64_t us) { return us * kMixRate / 1000000; }

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

struct QueuedFrame {
  AVFrame* frame = nullptr;
  int64_t time = 0;  // timeline microseconds
  int64_t passBase = 0;
};

struct Movie {
  int image = -1;
  int width = 0, height = 0;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1, audioStream = -1;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int64_t originUs = 0;       // stamp of the first picture
  int64_t frameUs = 0;        // nominal frame length
  size_t maxQueued = kMaxQueuedFrames;

  std::deque<QueuedFrame> frames;
  int64_t passBase = 0;       // timeline time of this pass's start
  int64_t passLastFrame = -1; // last video frame time within this pass
  int64_t lastFrameTime = -1; // previous video frame's timeline time, for frames without stamps
  int passFrames = 0;
  bool atEnd = false;         // the file is read to its end (a loop may start it again)
  int64_t endTime = -1;       // timeline time where the picture ends, once known

  bool playing = false;
  bool looping = false;
  bool ended = false;
  int64_t basePos = 0;        // timeline position when the clock last started or stopped
  int64_t clockAtBase = 0;
  int64_t shownTime = -1;     // time of the frame in the image, -1 none yet
  int64_t shownPassBase = 0;

  int sound = -1;
  int64_t audioNext = 0;      // timeline frame (at kMixRate) of the next queued sample
  bool audioResync = true;    // align the next sound chunk to its timestamp
  int volume = 10000;
  std::vector<int16_t> pcm;

  ~Movie() {
    for (QueuedFrame& q : frames) av_frame_free(&q.frame);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(sws);
    swr_free(&swr);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (fmt) avformat_close_input(&fmt);
    if (sound >= 0) DeleteSound(sound);
  }
};

// Kept for the whole process: a movie still open at exit must not be torn
// down after the mixer it feeds has been destroyed.
std::map<int, std::unique_ptr<Movie>>& g_movies = *new std::map<int, std::unique_ptr<Movie>>();

// The kit clock in ticks: presents in a headless run, microseconds in a
// window.
int64_t ClockTicks() {
  if (IsHeadless()) return PresentedFrames();
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// Headless: k presents are k/60 s, rounded up so that a frame boundary that
// falls exactly on a present counts as reached.
int64_t TicksToUs(int64_t ticks) { return IsHeadless() ? (ticks * 1000000 + 59) / 60 : ticks; }

Movie* Get(int movie) {
  auto it = g_movies.find(movie);
  if (it == g_movies.end()) return nullptr;
  // A movie whose image was deleted behind our back is closed here.
  if (!ImagePixels(movie)) {
    g_movies.erase(it);
    return nullptr;
  }
  return it->second.get();
}

int64_t Position(const Movie& m) { return m.playing ? m.basePos + TicksToUs(ClockTicks() - m.clockAtBase) : m.basePos; }

int64_t FrameTime(const Movie& m, const AVFrame* f, AVRational tb) {
  const int64_t pts = f->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return m.lastFrameTime < 0 ? m.passBase : m.lastFrameTime + m.frameUs;
  return m.passBase + std::max<int64_t>(0, av_rescale_q(pts, tb, kMicro) - m.originUs);
}

void QueueAudio(Movie& m, const AVFrame* f) {
  if (!m.swr || m.sound < 0) return;
  const int cap = swr_get_out_samples(m.swr, f->nb_samples);
  if (cap <= 0) return;
  m.pcm.resize(static_cast<size_t>(cap) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m.pcm.data())};
  int n = swr_convert(m.swr, out, cap, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n <= 0) return;
  const int16_t* data = m.pcm.data();
  const int64_t pts = f->best_effort_timestamp;
  if (pts != AV_NOPTS_VALUE) {
    const AVRational tb = m.fmt->streams[m.audioStream]->time_base;
    const int64_t start = UsToFrames(m.passBase + av_rescale_q(pts, tb, kMicro) - m.originUs);
    const int64_t drift = start - m.audioNext;
    if (m.audioResync || drift > kAudioSlackFrames || drift < -kAudioSlackFrames) {
      m.audioResync = false;
      if (drift < 0) {
        // Sound from before the position (a seek or a new pass): skip it.
        const int64_t skip = std::min<int64_t>(-drift, n);
        data += skip * 2;
        n -= static_cast<int>(skip);
      } else if (drift > 0) {
        std::vector<int16_t> silence(static_cast<size_t>(drift) * 2, 0);
        QueueSoundFrames(m.sound, silence.data(), static_cast<int>(drift));
        m.audioNext += drift;
      }
    }
  }
  if (n <= 0) return;
  QueueSoundFrames(m.sound, data, n);
  m.audioNext += n;
}

void ReceiveVideo(Movie& m) {
  const AVRational tb = m.fmt->streams[m.videoStream]->time_base;
  while (avcodec_receive_frame(m.video, m.frame) == 0) {
    QueuedFrame q;
    q.time = FrameTime(m, m.frame, tb);
    // Times never run backwards within the queue.
    if (!m.frames.empty()) q.time = std::max(q.time, m.frames.back().time);
    q.passBase = m.passBase;
    q.frame = av_frame_alloc();
    av_frame_move_ref(q.frame, m.frame);
    m.lastFrameTime = q.time;
    m.passLastFrame = q.time - m.passBase;
    ++m.passFrames;
    m.frames.push_back(q);
  }
}

void ReceiveAudio(Movie& m) {
  while (avcodec_receive_frame(m.audio, m.frame) == 0) {
    QueueAudio(m, m.frame);
    av_frame_unref(m.frame);
  }
}

bool Rewind(Movie& m) {
  int r = -1;
  if (!(m.fmt->iformat->flags & AVFMT_NO_BYTE_SEEK)) r = av_seek_frame(m.fmt, -1, 0, AVSEEK_FLAG_BYTE);
  if (r < 0) r = av_seek_frame(m.fmt, -1, m.fmt->start_time == AV_NOPTS_VALUE ? 0 : m.fmt->start_time, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(m.video);
  if (m.audio) avcodec_flush_buffers(m.audio);
  return r >= 0;
}

// The file's end: the decoders give up what they hold.
void ReachEnd(Movie& m) {
  avcodec_send_packet(m.video, nullptr);
  ReceiveVideo(m);
  if (m.audio) {
    avcodec_send_packet(m.audio, nullptr);
    ReceiveAudio(m);
  }
  m.endTime = m.passBase + (m.passLastFrame < 0 ? 0 : m.passLastFrame + m.frameUs);
  m.atEnd = true;
}

// A looping movie reads its file again once more is needed past the end.
bool NextPass(Movie& m) {
  if (!m.looping || m.passFrames == 0 || !Rewind(m)) return false;
  const int64_t passEnd = m.endTime;
  m.passBase = passEnd;
  m.passFrames = 0;
  m.passLastFrame = -1;
  m.endTime = -1;
  m.atEnd = false;
  m.audioResync = true;
  // The next pass's sound starts exactly where its picture does; sound
  // that ran longer than the picture is cut from the next pass's start.
  const int64_t at = UsToFrames(passEnd);
  if (m.sound >= 0 && at > m.audioNext) {
    std::vector<int16_t> silence(static_cast<size_t>(at - m.audioNext) * 2, 0);
    QueueSoundFrames(m.sound, silence.data(), static_cast<int>(at - m.audioNext));
    m.audioNext = at;
  }
  return true;
}

// Reads packets until a frame past `pos` is queued and the sound reaches
// `pos` plus the lead, or the file is done.
void Fill(Movie& m, int64_t pos) {
  for (;;) {
    if (m.frames.size() >= m.maxQueued) return;
    const bool needVideo = m.frames.empty() || m.frames.back().time <= pos;
    const bool needAudio = m.sound >= 0 && m.audioNext < UsToFrames(pos + kAudioLeadUs);
    if (!needVideo && !needAudio) return;
    if (m.atEnd && !NextPass(m)) return;
    const int r = av_read_frame(m.fmt, m.packet);
    if (r < 0) {
      ReachEnd(m);
      continue;
    }
    if (m.packet->stream_index == m.videoStream) {
      // A damaged packet is dropped; the decoder finds its feet at the next one.
      if (avcodec_send_packet(m.video, m.packet) >= 0) ReceiveVideo(m);
    } else if (m.audio && m.packet->stream_index == m.audioStream) {
      if (avcodec_send_packet(m.audio, m.packet) >= 0) ReceiveAudio(m);
    }
    av_packet_unref(m.packet);
  }
}

void ShowFrame(Movie& m, AVFrame* f) {
  uint32_t* pixels = ImagePixels(m.image);
  if (!pixels || f->width <= 0 || f->height <= 0) return;
  m.sws = sws_getCachedContext(m.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), m.width, m.height,
                               AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m.sws) return;
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
  int stride[4] = {m.width * 4, 0, 0, 0};
  sws_scale(m.sws, f->data, f->linesize, 0, f->height, dst, stride);
  const size_t n = static_cast<size_t>(m.width) * static_cast<size_t>(m.height);
  for (size_t i = 0; i < n; ++i) pixels[i] |= 0xFF000000u;
}

// Brings the image and the sound up to the movie's position.
void Advance(Movie& m) {
  const int64_t pos = Position(m);
  AVFrame* show = nullptr;
  QueuedFrame shown;
  for (;;) {
    Fill(m, pos);
    bool popped = false;
    // The first picture after opening or seeking shows even when it lies
    // past the position.
    while (!m.frames.empty() && (m.frames.front().time <= pos || (m.shownTime < 0 && !show))) {
      av_frame_free(&show);
      shown = m.frames.front();
      show = shown.frame;
      m.frames.pop_front();
      popped = true;
    }
    // A full queue taken whole may hide more frames before the position.
    if (!popped || !m.frames.empty() || (m.atEnd && !m.looping)) break;
  }
  if (show) {
    ShowFrame(m, show);
    m.shownTime = shown.time;
    m.shownPassBase = shown.passBase;
    av_frame_free(&show);
    Fill(m, pos);
  }
  if (m.playing && !m.looping && m.atEnd && m.frames.empty() && pos >= m.endTime) {
    m.playing = false;
    m.ended = true;
    m.basePos = m.endTime;
    if (m.sound >= 0) StopSoundHandle(m.sound);
  }
}

void ApplyVolume(Movie& m) {
  if (m.sound >= 0) SetSoundVolumeCentibels(m.sound, std::clamp(m.volume, 0, 10000) - 10000);
}

bool OpenAudio(Movie& m) {
  const int s = av_find_best_stream(m.fmt, AVMEDIA_TYPE_AUDIO, -1, m.videoStream, nullptr, 0);
  if (s < 0) return false;
  const AVCodecParameters* par = m.fmt->streams[s]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  m.audio = avcodec_alloc_context3(codec);
  if (!m.audio || avcodec_parameters_to_context(m.audio, par) < 0 || avcodec_open2(m.audio, codec, nullptr) < 0) {
    avcodec_free_context(&m.audio);
    return false;
  }
  if (m.audio->ch_layout.nb_channels <= 0 || m.audio->sample_rate <= 0) {
    avcodec_free_context(&m.audio);
    return false;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&m.swr, &stereo, AV_SAMPLE_FMT_S16, kMixRate, &m.audio->ch_layout, m.audio->sample_fmt,
                          m.audio->sample_rate, 0, nullptr) < 0 ||
      swr_init(m.swr) < 0) {
    swr_free(&m.swr);
    avcodec_free_context(&m.audio);
    return false;
  }
  m.audioStream = s;
  m.sound = CreateQueuedSound();
  return true;
}

// Decoders refuse pictures beyond the picture budget themselves; probing
// decodes too, so the limit goes to every stream before that.
void LimitPixels(AVDictionary** options) {
  av_dict_set_int(options, "max_pixels", static_cast<int64_t>(kMaxPicturePixels), 0);
}

bool Open(Movie& m, const std::string& path, std::string* why) {
  // Only a regular file: libavformat would wait forever on a FIFO.
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    *why = "not a regular file";
    return false;
  }
  ::close(fd);
  int r = avformat_open_input(&m.fmt, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    m.fmt = nullptr;
    *why = AvError(r);
    return false;
  }
  {
    const unsigned streams = m.fmt->nb_streams;
    std::vector<AVDictionary*> options(std::max(1u, streams), nullptr);
    for (unsigned i = 0; i < streams; ++i) LimitPixels(&options[i]);
    r = avformat_find_stream_info(m.fmt, streams > 0 ? options.data() : nullptr);
    for (AVDictionary*& d : options) av_dict_free(&d);
  }
  if (r < 0) {
    *why = AvError(r);
    return false;
  }
  const AVCodec* codec = nullptr;
  m.videoStream = av_find_best_stream(m.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (m.videoStream < 0 || !codec) {
    *why = "no picture stream";
    return false;
  }
  AVStream* st = m.fmt->streams[m.videoStream];
  // The size the stream claims is checked before a decoder is set up.
  if (st->codecpar->width <= 0 || st->codecpar->height <= 0) {
    // Probing gave up on the pictures, too large for the budget or damaged.
    *why = "no picture size within the limit of " + std::to_string(kMaxPictureSide) + " per side and " +
           std::to_string(kMaxPictureBytes >> 20) + " MiB could be read";
    return false;
  }
  if (!PictureFitsBudget(st->codecpar->width, st->codecpar->height)) {
    *why = "bad picture size: " + PictureBudgetText(st->codecpar->width, st->codecpar->height);
    return false;
  }
  m.video = avcodec_alloc_context3(codec);
  if (!m.video || avcodec_parameters_to_context(m.video, st->codecpar) < 0) {
    *why = "cannot decode its pictures";
    return false;
  }
  m.video->max_pixels = static_cast<int64_t>(kMaxPicturePixels);
  if ((r = avcodec_open2(m.video, codec, nullptr)) < 0) {
    *why = "cannot decode its pictures";
    return false;
  }
  m.width = m.video->width;
  m.height = m.video->height;
  if (!PictureFitsBudget(m.width, m.height)) {
    *why = "bad picture size: " + PictureBudgetText(m.width, m.height);
    return false;
  }
  const size_t frameBytes = static_cast<size_t>(m.width) * static_cast<size_t>(m.height) * 4;
  m.maxQueued = std::clamp<size_t>(kMaxQueuedBytes / frameBytes, 2, kMaxQueuedFrames);
  AVRational rate = av_guess_frame_rate(m.fmt, st, nullptr);
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30, 1};
  m.frameUs = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), kMicro));
  // Time 0 is the first picture; sound stamped earlier than it is dropped.
  if (st->start_time != AV_NOPTS_VALUE) m.originUs = av_rescale_q(st->start_time, st->time_base, kMicro);
  else if (m.fmt->start_time != AV_NOPTS_VALUE) m.originUs = m.fmt->start_time;
  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  if (!m.packet || !m.frame) {
    *why = "out of memory";
    return false;
  }
  OpenAudio(m);  // a movie without usable sound still plays
  m.image = CreateImage(m.width, m.height);
  if (m.image < 0) {
    *why = "cannot make its image";
    return false;
  }
  uint32_t* px = ImagePixels(m.image);
  std::fill(px, px + static_cast<size_t>(m.width) * m.height, 0xFF000000u);
  Advance(m);
  if (m.shownTime < 0) {
    *why = "no picture could be decoded";
    DeleteImage(m.image);
    m.image = -1;
    return false;
  }
  return true;
}

// Restarts the clock at the current position (play, pause and seek).
void Rebase(Movie& m) {
  m.basePos = Position(m);
  m.clockAtBase = ClockTicks();
}

// Positions the reader so that decoding forward reaches `target`: a
// timestamp seek a little before it, or the file's start.
void SeekReader(Movie& m, int64_t target, bool fromStart) {
  for (QueuedFrame& q : m.frames) av_frame_free(&q.frame);
  m.frames.clear();
  // Program streams seek by guessing from byte rates; starting half a
  // second early leaves room for the guess to land late.
  const int64_t early = target - 500000;
  if (fromStart || early <= 0 || av_seek_frame(m.fmt, -1, early + m.originUs, AVSEEK_FLAG_BACKWARD) < 0) {
    Rewind(m);
  } else {
    avcodec_flush_buffers(m.video);
    if (m.audio) avcodec_flush_buffers(m.audio);
  }
  m.passBase = 0;
  m.passFrames = 0;
  m.passLastFrame = -1;
  m.lastFrameTime = -1;
  m.atEnd = false;
  m.endTime = -1;
  m.ended = false;
  m.basePos = target;
  m.clockAtBase = ClockTicks();
  if (m.sound >= 0) ClearQueuedSound(m.sound);
  m.audioNext = UsToFrames(target);
  m.audioResync = true;
}

void SeekTo(Movie& m, int64_t target) {
  const bool wasPlaying = m.playing;
  m.playing = false;
  for (bool fromStart : {false, true}) {
    SeekReader(m, target, fromStart);
    // Frames before the target are decoded and passed over.
    m.shownTime = -1;
    Advance(m);
    // Landed past the target: read from the start instead.
    if (m.shownTime <= target) break;
  }
  m.playing = wasPlaying;
  m.clockAtBase = ClockTicks();
}

void BlitScaled(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int x1, int y1, int x2, int y2) {
  const int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  const int cx1 = std::max(0, x1), cy1 = std::max(0, y1);
  const int cx2 = std::min(dw, x2), cy2 = std::min(dh, y2);
  for (int y = cy1; y < cy2; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y - y1) * sh / h);
    const uint32_t* row = src + static_cast<size_t>(sy) * sw;
    uint32_t* out = dst + static_cast<size_t>(y) * dw;
    for (int x = cx1; x < cx2; ++x) {
      out[x] = row[static_cast<int64_t>(x - x1) * sw / w] | 0xFF000000u;
    }
  }
}

}  // namespace

namespace detail {

void AdvanceMovies() {
  for (auto it = g_movies.begin(); it != g_movies.end();) {
    if (!ImagePixels(it->first)) {
      it = g_movies.erase(it);
      continue;
    }
    if (it->second->playing) Advance(*it->second);
    ++it;
  }
}

void MovieImageDeleted(int image) { g_movies.erase(image); }

void ResetMovies() { g_movies.clear(); }

}  // namespace detail

int LoadMovieImage(const std::string& path, std::string* error) {
  // Damaged data is reported once by our own message, not line by line by
  // the decoders.
  av_log_set_level(AV_LOG_QUIET);
  auto m = std::make_unique<Movie>();
  std::string why;
  if (path.empty()) {
    why = "no file named";
  } else if (Open(*m, path, &why)) {
    const int image = m->image;
    ApplyVolume(*m);
    g_movies[image] = std::move(m);
    return image;
  }
  if (m->image >= 0) DeleteImage(m->image);
  if (error) *error = "cannot play the movie " + path + ": " + why;
  return -1;
}

int IsMovieImage(int image) { return Get(image) ? 1 : 0; }

int PlayMovieImage(int movie, int playType, int) {
  Movie* m = Get(movie);
  if (!m) return -1;
  m->looping = playType == kPlayLoop;
  if (m->ended) SeekTo(*m, 0);
  if (!m->playing) {
    m->clockAtBase = ClockTicks();
    m->playing = true;
  }
  if (m->sound >= 0) PlaySoundHandle(m->sound, kPlayNormal, 0);
  Advance(*m);
  return 0;
}

int PauseMovieImage(int movie, int) {
  Movie* m = Get(movie);
  if (!m) return -1;
  if (!m->playing) return 0;
  Advance(*m);
  Rebase(*m);
  m->playing = false;
  if (m->sound >= 0) StopSoundHandle(m->sound);
  return 0;
}

int StopMovieImage(int movie) {
  if (PauseMovieImage(movie) != 0) return -1;
  return SeekMovieImage(movie, 0);
}

int SeekMovieImage(int movie, int milliseconds) {
  Movie* m = Get(movie);
  if (!m) return -1;
  SeekTo(*m, static_cast<int64_t>(std::max(0, milliseconds)) * 1000);
  return 0;
}

int TellMovieImage(int movie) {
  Movie* m = Get(movie);
  if (!m) return -1;
  const int64_t pos = std::max<int64_t>(0, Position(*m) - m->shownPassBase);
  return static_cast<int>(std::min<int64_t>(pos / 1000, 0x7FFFFFFF));
}

int MovieLengthMs(int movie) {
  Movie* m = Get(movie);
  if (!m || m->fmt->duration == AV_NOPTS_VALUE || m->fmt->duration < 0) return -1;
  return static_cast<int>(std::min<int64_t>(m->fmt->duration / 1000, 0x7FFFFFFF));
}

int MovieImageState(int movie) {
  Movie* m = Get(movie);
  if (!m) return -1;
  return m->playing ? 1 : 0;
}

int SetMovieVolume(int volume, int movie) {
  Movie* m = Get(movie);
  if (!m) return -1;
  m->volume = std::clamp(volume, 0, 10000);
  ApplyVolume(*m);
  return 0;
}

int PlayMovieBlocking(const std::string& path, double scale, int noCancel, std::string* error) {
  const int movie = LoadMovieImage(path, error);
  if (movie < 0) return -1;
  int w = 0, h = 0;
  GetImageSize(movie, &w, &h);
  if (!(scale > 0.0) || scale > 64.0) scale = 1.0;
  const int dw = static_cast<int>(w * scale), dh = static_cast<int>(h * scale);
  const int x = (BackBufferWidth() - dw) / 2, y = (BackBufferHeight() - dh) / 2;
  // Only presses that begin during the movie end it.
  int buttons = GetMouseButtons();
  uint8_t keys[256];
  GetKeyStates(keys);
  PlayMovieImage(movie, kPlayNormal);
  for (;;) {
    if (PumpMessages() != 0) break;
    const int nowButtons = GetMouseButtons();
    uint8_t nowKeys[256];
    GetKeyStates(nowKeys);
    bool pressed = (nowButtons & ~buttons) != 0;
    for (int k = 0; k < 256 && !pressed; ++k) pressed = nowKeys[k] && !keys[k];
    buttons = nowButtons;
    std::memcpy(keys, nowKeys, sizeof keys);
    if (pressed && !noCancel) break;
    if (MovieImageState(movie) != 1) break;
    SetDrawTarget(-2);
    ClearDrawTarget();
    // Drawn here rather than through DrawImageStretched, which would
    // depend on (and change) the blend mode the game left set.
    if (const uint32_t* src = ImagePixels(movie)) {
      BlitScaled(BackBufferPixels(), BackBufferWidth(), BackBufferHeight(), src, w, h, x, y, x + dw, y + dh);
    }
    FlipScreen();
  }
  DeleteImage(movie);
  return 0;
}

}  // namespace kit
