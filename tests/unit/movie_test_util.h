// Test movies made at run time with libavcodec's MPEG-1 / MPEG-2 encoders:
// every frame one solid colour that encodes its index, and optionally a
// sine tone as MP2 sound, in an MPEG program stream.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace movietest {

struct MovieSpec {
  int width = 64;
  int height = 48;
  int frames = 30;        // at 30 frames a second; at most 32 (the colour code)
  bool mpeg2 = false;
  bool sound = true;
  double toneHz = 441.0;  // 100 samples a period at 44100 Hz
  int amplitude = 8000;
};

// Frame i: red 8 i, green 255 - 8 i, blue 96.
inline uint32_t FrameColour(int i) {
  // Frame 3, for example, gives red 24, green 231 and blue 96, which is 0xFF18E760. At i = 32 the
  // red value 256 no longer fits in its byte, which is why 32 frames is the limit.
  return 0xFF000000u | (static_cast<uint32_t>(8 * i) << 16) | (static_cast<uint32_t>(255 - 8 * i) << 8) | 96u;
}
// The index a decoded pixel stands for (the codec moves colours by a few steps).
inline int FrameIndexOf(uint32_t pixel) {
  const int red = static_cast<int>((pixel >> 16) & 0xFF);
  // The red step is 8, so adding 4 before dividing rounds to the nearest index. A decoded red of
  // 21 or 27 both give (25 or 31) / 8 = 3, so drifts from -4 to +3 still map back to the right
  // frame.
  return (red + 4) / 8;
}

namespace detail {

// Takes every packet the encoder has ready, until it asks for more input (EAGAIN) or reports that
// it is flushed (EOF); both of those count as success. Any other error, or a failed write, returns
// false. One packet object is reused for every receive.
inline bool Drain(AVCodecContext* enc, AVStream* st, AVFormatContext* fmt, AVPacket* pkt) {
  for (;;) {
    const int r = avcodec_receive_packet(enc, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Drain only runs after avformat_write_header, so st->time_base is the value the muxer settled
    // on, which may differ from the encoder's 1/30 or 1/44100.
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
  }
}

}  // namespace detail

// Writes the movie; false (with *error) when any step fails.
inline bool WriteTestMovie(const std::string& path, const MovieSpec& spec, std::string* error) {
  // Stores the message only when a destination was given, and returns false so each failure site
  // can return or break in one statement.
  auto fail = [&](const char* what) {
    if (error) *error = what;
    return false;
  };
  av_log_set_level(AV_LOG_ERROR);  // the muxer's advice on DVD buffer sizes is noise here
  AVFormatContext* fmt = nullptr;
  // MPEG-2 goes into the "vob" program-stream muxer and MPEG-1 into "mpeg". If this fails, nothing
  // has been allocated yet, so it returns without any cleanup.
  if (avformat_alloc_output_context2(&fmt, nullptr, spec.mpeg2 ? "vob" : "mpeg", path.c_str()) < 0 || !fmt)
    return fail("no muxer");
  // ok becomes true only after the trailer is written; every break leaves it false and falls
  // through to the shared cleanup below.
  bool ok = false;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  // The do/while(false) turns each failure into a break to the single cleanup block after the
  // loop.
  do {
    const AVCodec* vc = avcodec_find_encoder(spec.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
    if (!vc) { fail("no MPEG video encoder"); break; }
    // The video stream is created first, so it takes index 0; the sound stream, when there is one,
    // comes second.
    AVStream* vs = avformat_new_stream(fmt, nullptr);
    venc = avcodec_alloc_context3(vc);
    venc->width = spec.width;
    venc->height = spec.height;
    // A time base of 1/30 lets frame->pts be the plain frame index i.
    venc->time_base = AVRational{1, 30};
    venc->framerate = AVRational{30, 1};
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->gop_size = 6;
    venc->max_b_frames = 2;  // reordered frames, as real movies have
    venc->bit_rate = 1500000;
    // Keeping the quantiser between 1 and 4 keeps the flat colours close to their input values,
    // within the tolerance that FrameIndexOf allows.
    venc->qmin = 1;
    venc->qmax = 4;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(venc, vc, nullptr) < 0) { fail("video encoder refused"); break; }
    // The parameters are copied only after avcodec_open2, so the stream gets the settings of the
    // opened encoder.
    avcodec_parameters_from_context(vs->codecpar, venc);
    vs->time_base = venc->time_base;

    AVStream* as = nullptr;
    if (spec.sound) {
      const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_MP2);
      if (!ac) { fail("no MP2 encoder"); break; }
      as = avformat_new_stream(fmt, nullptr);
      aenc = avcodec_alloc_context3(ac);
      aenc->sample_rate = 44100;
      aenc->sample_fmt = AV_SAMPLE_FMT_S16;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&aenc->ch_layout, &stereo);
      aenc->bit_rate = 256000;
      // A time base of 1/44100 makes each audio pts a count of samples.
      aenc->time_base = AVRational{1, 44100};
      if (avcodec_open2(aenc, ac, nullptr) < 0) { fail("audio encoder refused"); break; }
      avcodec_parameters_from_context(as->codecpar, aenc);
      as->time_base = aenc->time_base;
    }
    // The file is opened only after both streams exist, because the header written next describes
    // them.
    if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) { fail("cannot write the file"); break; }
    if (avformat_write_header(fmt, nullptr) < 0) { fail("header refused"); break; }

    bool good = true;
    // The total sound length matches the video: 30 frames give 30 * 44100 / 30 = 44100 samples,
    // one second.
    const int totalSamples = spec.frames * 44100 / 30;
    int samplesDone = 0;
    for (int i = 0; i < spec.frames && good; ++i) {
      // Dropping the previous buffer and allocating a new one gives each frame its own pixels,
      // instead of rewriting memory the encoder may still hold.
      av_frame_unref(frame);
      frame->format = AV_PIX_FMT_YUV420P;
      frame->width = spec.width;
      frame->height = spec.height;
      if (av_frame_get_buffer(frame, 0) < 0) { good = false; break; }
      const uint32_t c = FrameColour(i);
      const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // Converts to studio-range YCbCr. For frame 0 (r 0, g 255, b 96) this gives y 154, u 96 and
      // v 27.
      const int y = static_cast<int>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
      const int u = static_cast<int>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
      const int v = static_cast<int>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
      // Rows are filled one at a time because linesize can be larger than the width because of
      // padding.
      for (int row = 0; row < spec.height; ++row) std::memset(frame->data[0] + row * frame->linesize[0], y, spec.width);
      // In 4:2:0 the two chroma planes are half the width and half the height of the luma plane.
      for (int row = 0; row < spec.height / 2; ++row) {
        std::memset(frame->data[1] + row * frame->linesize[1], u, spec.width / 2);
        std::memset(frame->data[2] + row * frame->linesize[2], v, spec.width / 2);
      }
      frame->pts = i;
      good = avcodec_send_frame(venc, frame) >= 0 && detail::Drain(venc, vs, fmt, pkt);
      // Sound up to the end of this frame, in whole encoder frames.
      const int soundUntil = (i + 1) * 44100 / 30;
      while (aenc && good && samplesDone < soundUntil && samplesDone < totalSamples) {
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = aenc->frame_size;
        frame->sample_rate = 44100;
        av_channel_layout_copy(&frame->ch_layout, &aenc->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) { good = false; break; }
        int16_t* s = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int k = 0; k < frame->nb_samples; ++k) {
          const int n = samplesDone + k;
          // The sine uses the absolute sample index n, so its phase continues unbroken from one
          // block to the next.
          const int16_t val = static_cast<int16_t>(std::lround(spec.amplitude * std::sin(2 * M_PI * spec.toneHz * n / 44100.0)));
          // Interleaved S16 stereo: the left and right samples of each pair get the same value.
          s[2 * k] = val;
          s[2 * k + 1] = val;
        }
        frame->pts = samplesDone;
        samplesDone += frame->nb_samples;
        good = avcodec_send_frame(aenc, frame) >= 0 && detail::Drain(aenc, as, fmt, pkt);
      }
    }
    if (!good) { fail("encoding failed"); break; }
    // A null frame puts the encoder into draining mode, and Drain then collects the held-back
    // B-frame packets until EOF. Errors from this flush are not checked.
    avcodec_send_frame(venc, nullptr);
    detail::Drain(venc, vs, fmt, pkt);
    if (aenc) {
      avcodec_send_frame(aenc, nullptr);
      detail::Drain(aenc, as, fmt, pkt);
    }
    if (av_write_trailer(fmt) < 0) { fail("trailer refused"); break; }
    ok = true;
  } while (false);
  // This runs on every path out of the loop; pb is set only once avio_open has succeeded.
  if (fmt->pb) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&venc);
  avcodec_free_context(&aenc);
  avformat_free_context(fmt);
  return ok;
}

}  // namespace movietest
