// Sound fixtures made at run time: synthetic tones, WAV files written by
// hand and Ogg Vorbis files from libvorbisenc.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace soundtest {

// Interleaved tone: channel c has frequency freq * (c + 1).
inline std::vector<int16_t> Tone(int frames, int channels, int rate, double freq, double amplitude) {
  // Each sample is amplitude times sin(2π·freq·(c+1)·i/rate), rounded to the nearest integer. With
  // freq 330 and rate 22050, channel 0 repeats every 66.8 frames and channel 1 every 33.4, so a
  // swap of the two stereo channels would show.
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double v = amplitude * std::sin(2.0 * M_PI * freq * (c + 1) * i / rate);
      pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(v));
    }
  }
  return pcm;
}

// Writes the low byte first. A negative value such as -2 comes out as 0xFE 0xFF.
inline void Put16(std::vector<uint8_t>* b, int v) {
  b->push_back(static_cast<uint8_t>(v & 0xFF));
  b->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters with no check for a terminator, so tags such as "fmt " keep their
// trailing space.
inline void PutTag(std::vector<uint8_t>* b, const char* tag) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(tag[i]));
}

// RIFF WAVE, PCM. For 8 bits each sample is stored as (s >> 8) + 128.
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& pcm, int channels, int rate, int bits) {
  std::vector<uint8_t> data;
  for (int16_t s : pcm) {
    // 8-bit WAV samples are unsigned: 256 becomes 1 + 128 = 129, and -32768 becomes -128 + 128 =
    // 0. Any other bit depth is written as 16-bit little-endian.
    if (bits == 8) data.push_back(static_cast<uint8_t>((s >> 8) + 128));
    else Put16(&data, s);
  }
  std::vector<uint8_t> b;
  PutTag(&b, "RIFF");
  // The 48 counts "WAVE" (4), the LIST header and body (8 + 4), the fmt header and body (8 + 16)
  // and the data header (8). Adding the data size gives every byte after this size field.
  Put32(&b, static_cast<uint32_t>(4 + 8 + 16 + 8 + 8 + 4 + data.size()));
  PutTag(&b, "WAVE");
  // An unknown chunk before the format, as some writers leave them.
  PutTag(&b, "LIST");
  Put32(&b, 4);
  PutTag(&b, "INFO");
  PutTag(&b, "fmt ");
  Put32(&b, 16);
  // Format tag 1 is PCM. For stereo 16-bit at 22050 Hz, the next fields come to 88200 bytes per
  // second and 4 bytes per frame.
  Put16(&b, 1);
  Put16(&b, channels);
  Put32(&b, static_cast<uint32_t>(rate));
  Put32(&b, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(&b, channels * bits / 8);
  Put16(&b, bits);
  PutTag(&b, "data");
  Put32(&b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Ogg Vorbis of the given interleaved samples.
inline std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& pcm, int channels, int rate, float quality = 0.6f) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // If the encoder can't be set up for these channels, rate and quality, vi is freed and an empty
  // vector is returned.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The single logical stream uses the fixed serial number 1234.
  ogg_stream_init(&os, 1234);
  ogg_page og;
  ogg_packet op;
  auto append = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet h0, h1, h2;
  // Flushing right after the three header packets forces them out on their own pages before any
  // audio packet is added.
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  while (ogg_stream_flush(&os, &og)) append(og);

  // Pulls every ready block through analysis and bitrate management. It appends only full pages
  // from pageout; a partial page waits for the final flush.
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) append(og);
      }
    }
  };
  // Integer division drops a trailing partial frame. Input is fed 4096 frames at a time, so 10000
  // frames go in as 4096, 4096 and 1808.
  const int frames = static_cast<int>(pcm.size()) / channels;
  for (int at = 0; at < frames; at += 4096) {
    const int n = std::min(4096, frames - at);
    float** buf = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; ++i) {
      // De-interleaves into per-channel float buffers scaled to [-1, 1), so -32768 becomes -1.0.
      for (int c = 0; c < channels; ++c) buf[c][i] = pcm[static_cast<size_t>(at + i) * channels + c] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // Writing zero frames marks the end of input. The last drain then emits the final packets, and
  // the flush writes the unfinished last page.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) append(og);
  // The clears run in the reverse order of the inits.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// A WADY entry coding `pcm` (interleaved) greedily: each sample takes the
// byte, absolute or delta, that lands closest. loopStartFrame's decoder
// values become LoopLeft and LoopRight. With deltasOnly no absolute byte is
// used, so a wrong decoder value at a join would stay wrong for the rest.
struct WadyFile {
  // bytes holds the whole entry: a 48-byte header followed by one coded byte per sample. loopLeft
  // and loopRight repeat the loop values written into that header.
  std::vector<uint8_t> bytes;
  int16_t loopLeft = 0, loopRight = 0;
};

inline WadyFile EncodeWady(const std::vector<int16_t>& pcm, int channels, int rate, int scale, int loopStartFrame,
                           const int16_t* table, bool deltasOnly = false) {
  std::vector<uint8_t> coded;
  int16_t values[2] = {0, 0};
  WadyFile out;
  const size_t frames = pcm.size() / channels;
  for (size_t i = 0; i < pcm.size(); ++i) {
    // Stereo picks the channel by the parity of the sample index; mono always uses values[0].
    const int c = channels == 2 ? static_cast<int>(i & 1) : 0;
    // The loop values are taken just before the first sample of loopStartFrame is coded, so they
    // are the decoder state after the previous sample. Frame 0 gives 0 and 0, and a loop frame
    // past the end leaves both at 0.
    if (i == static_cast<size_t>(loopStartFrame) * channels) {
      out.loopLeft = values[0];
      out.loopRight = values[1];
    }
    int best = 0x80, bestErr = 1 << 30;
    int16_t bestValue = 0;
    // Bytes 0x80 to 0xFF are absolute: the value is b << 9 cut to 16 bits, so 0x80 gives 0, 0xBF
    // gives 32256, 0xC0 gives -32768 and 0xFF gives -512. Bytes below 0x80 add scale × table[b] to
    // the channel's current value, wrapping at 16 bits. The strict < keeps the lowest byte on a
    // tie.
    for (int b = 0; b < (deltasOnly ? 0x80 : 0x100); ++b) {
      const int16_t v = b >= 0x80 ? static_cast<int16_t>(static_cast<uint16_t>(b << 9))
                                  : static_cast<int16_t>(static_cast<uint16_t>(values[c] + scale * table[b]));
      const int err = std::abs(v - pcm[i]);
      if (err < bestErr) best = b, bestErr = err, bestValue = v;
    }
    // The running value follows the chosen byte, not the input sample. Later deltas therefore
    // start from what a decoder would hold and can correct the error.
    values[c] = bestValue;
    coded.push_back(static_cast<uint8_t>(best));
  }
  (void)frames;
  std::vector<uint8_t>& b = out.bytes;
  // Header layout: magic at 0, then a zero byte and the scale at 4 and 5, channels at 6, rate at 8
  // and the sample count at 12. Two zero words follow, then the loop start at 24 and the loop
  // values at 28 and 30. A 16-bit PCM format block fills 32 to 47, and the coded bytes begin at
  // 48.
  PutTag(&b, "WADY");
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(scale));
  Put16(&b, channels);
  Put32(&b, static_cast<uint32_t>(rate));
  Put32(&b, static_cast<uint32_t>(coded.size()));
  Put32(&b, 0);
  Put32(&b, 0);
  // The loop start is stored in samples, not frames: stereo frame 100 is written as 200.
  Put32(&b, static_cast<uint32_t>(loopStartFrame * channels));
  Put16(&b, out.loopLeft);
  Put16(&b, out.loopRight);
  Put16(&b, 1);
  Put16(&b, channels);
  Put32(&b, static_cast<uint32_t>(rate));
  Put32(&b, static_cast<uint32_t>(rate * channels * 2));
  Put16(&b, channels * 2);
  Put16(&b, 16);
  b.insert(b.end(), coded.begin(), coded.end());
  return out;
}

// RMS of one channel of interleaved stereo frames [from, to).
inline double Rms(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to) {
  // Reads the vector as stereo pairs, with channel 0 on the left. An empty or reversed range
  // returns 0 instead of dividing by zero.
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

}  // namespace soundtest
