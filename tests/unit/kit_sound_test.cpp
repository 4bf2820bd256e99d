/*
 * Exercises the kit's software mixer by loading sounds from memory, playing them and pulling
 * interleaved 16-bit stereo blocks with MixAudio. The output is compared with what was fed in, at
 * an output rate of 44100 frames a second. WAV, Ogg and MP3 inputs are built inside the tests, the
 * MP3 through libavcodec's LAME encoder when it is present. They are checked for conversion,
 * resampling, volume, pan, summing with clipping, seamless looping and refusal of bad data. Stream
 * buffers, case-insensitive game file lookup and a headless capture file are covered too. The
 * fixture resets sound before and after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/sound.h"
#include "sound_test_util.h"
#include "temp_folder.h"

namespace {

using soundtest::EncodeOgg;
using soundtest::MakeWav;
using soundtest::Tone;

// MP3 frames of a mono tone from LAME through libavcodec; empty when the
// encoder is missing.
std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& mono, int rate) {
  std::vector<uint8_t> out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = rate;
  // Takes the encoder's first listed sample format; the loop below fills the planar 16-bit, 32-bit
  // and float layouts.
  ctx->sample_fmt = codec->sample_fmts[0];
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->bit_rate = 128000;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    // Collects every packet the encoder has ready; it runs after each frame and after the final
    // flush.
    auto drain = [&] {
      while (avcodec_receive_packet(ctx, packet) == 0) {
        out.insert(out.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
      }
    };
    // Feeds frame_size samples at a time; the last frame takes only what remains.
    for (size_t at = 0; at < mono.size(); at += static_cast<size_t>(ctx->frame_size)) {
      frame->nb_samples = static_cast<int>(std::min<size_t>(static_cast<size_t>(ctx->frame_size), mono.size() - at));
      frame->format = ctx->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
      frame->sample_rate = rate;
      if (av_frame_get_buffer(frame, 0) != 0) break;
      for (int i = 0; i < frame->nb_samples; ++i) {
        const int16_t v = mono[at + static_cast<size_t>(i)];
        switch (ctx->sample_fmt) {
          case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(frame->data[0])[i] = v; break;
          // Scales 16-bit values to the 32-bit range, or to floats in [-1, 1).
          case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(frame->data[0])[i] = v * 65536; break;
          case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[0])[i] = v / 32768.0f; break;
          default: break;
        }
      }
      avcodec_send_frame(ctx, frame);
      // av_frame_get_buffer needs an unreferenced frame, so the buffer is released before the next
      // pass reuses frame.
      av_frame_unref(frame);
      drain();
    }
    // A null frame starts draining, so the encoder emits the samples it still holds.
    avcodec_send_frame(ctx, nullptr);
    drain();
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

class KitSound : public ::testing::Test {
 protected:
  void SetUp() override { kit::ResetSound(); }
  void TearDown() override {
    kit::ResetSound();
    kit::ResetKit();
  }

  // Output is interleaved stereo, two samples per frame, whatever the source's channel count.
  static std::vector<int16_t> Mix(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    kit::MixAudio(out.data(), frames);
    return out;
  }
  // Returns the handle, or -1 when the bytes are refused.
  static int Load(const std::vector<uint8_t>& bytes) { return kit::LoadSoundFromMemory(bytes.data(), bytes.size()); }
  static std::vector<int16_t> Constant(int frames, int channels, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
  }
};

TEST_F(KitSound, WavAtTheMixerRatePlaysBitExactOnceThenFallsSilent) {
  const auto pcm = Tone(1000, 2, 44100, 440.0, 20000.0);
  const int h = Load(MakeWav(pcm, 2, 44100, 16));
  ASSERT_GE(h, 0);
  EXPECT_EQ(kit::SoundLengthFrames(h), 1000);
  EXPECT_EQ(kit::IsSoundPlaying(h), 0);
  ASSERT_EQ(kit::PlaySoundHandle(h, kit::kPlayBack), 0);
  EXPECT_EQ(kit::IsSoundPlaying(h), 1);
  const auto out = Mix(1200);
  // At the mixer rate and default volume the output matches the source sample for sample, and the
  // 200 frames after its 1000 must be zero.
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(out[i], pcm[i]) << "sample " << i;
  for (size_t i = pcm.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
  EXPECT_EQ(kit::IsSoundPlaying(h), 0);
  // Played again, it starts from the beginning.
  ASSERT_EQ(kit::PlaySoundHandle(h, kit::kPlayBack), 0);
  // Mix(1)[0] is the left sample of the first frame.
  EXPECT_EQ(Mix(1)[0], pcm[0]);
}

// Every source frame lands exactly on an output frame when the mixer rate
// is a whole multiple of the source rate; frames in between lie between
// their neighbours.
TEST_F(KitSound, WavFormatsAreConvertedAndResampled) {
  struct Case {
    int bits, channels, rate;
  };
  // Rates 44100, 22050 and 11025 give factors 1, 2 and 4, and the mono and 8-bit cases cover
  // channel and depth conversion.
  const Case cases[] = {{16, 2, 44100}, {16, 1, 22050}, {8, 2, 22050}, {8, 1, 11025}, {16, 2, 11025}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " ch, " << c.rate << " Hz");
    kit::ResetSound();
    const int frames = 300;
    auto pcm = Tone(frames, c.channels, c.rate, 700.0, 25000.0);
    const int h = Load(MakeWav(pcm, c.channels, c.rate, c.bits));
    ASSERT_GE(h, 0);
    if (c.bits == 8) {
      // 8-bit WAV keeps only the top byte, so the expected values drop the low byte too: 25000
      // becomes 97 * 256 = 24832.
      for (int16_t& s : pcm) s = static_cast<int16_t>((s >> 8) * 256);
    }
    ASSERT_EQ(kit::PlaySoundHandle(h, kit::kPlayBack), 0);
    const int factor = 44100 / c.rate;
    const auto out = Mix(frames * factor + 50);
    // A mono source feeds both sides from its one channel.
    auto src = [&](int frame, int side) { return pcm[static_cast<size_t>(frame) * c.channels + (c.channels == 2 ? side : 0)]; };
    for (int j = 0; j < frames * factor; ++j) {
      const int k = j / factor;
      for (int side = 0; side < 2; ++side) {
        const int got = out[2 * static_cast<size_t>(j) + side];
        // At 11025 Hz, for example, output frame 8 is exactly source frame 2, and frames 9 to 11
        // lie between source frames 2 and 3, within one step for rounding.
        if (j % factor == 0) {
          ASSERT_EQ(got, src(k, side)) << "frame " << j;
        } else {
          // Past the last source frame, the next neighbour is taken as 0.
          const int a = src(k, side), b = k + 1 < frames ? src(k + 1, side) : 0;
          ASSERT_GE(got, std::min(a, b) - 1) << "frame " << j;
          ASSERT_LE(got, std::max(a, b) + 1) << "frame " << j;
        }
      }
    }
    // The 50 frames beyond the sound must be silent.
    for (size_t i = static_cast<size_t>(frames * factor) * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
  }
}

TEST_F(KitSound, VolumeAndPanScaleTheSamples) {
  struct Case {
    const char* what;
    int centibels;  // used when level < 0
    int level;
    int pan;
    double left, right;  // expected factor of the input
  };
  // Centibels are hundredths of a dB: -602 is a factor of 10^(-6.02/20) ≈ 0.5, and -2000 is 0.1.
  // -10000 and below are silent, level is linear over 255, a positive pan lowers the left side and
  // a negative pan the right.
  const Case cases[] = {
      {"full", 0, -1, 0, 1.0, 1.0},
      {"-6.02 dB", -602, -1, 0, 0.5, 0.5},
      {"-20 dB", -2000, -1, 0, 0.1, 0.1},
      {"silent", -10000, -1, 0, 0.0, 0.0},
      {"below silent", -20000, -1, 0, 0.0, 0.0},
      {"level 255", 0, 255, 0, 1.0, 1.0},
      {"level 128", 0, 128, 0, 128.0 / 255.0, 128.0 / 255.0},
      {"level 0", 0, 0, 0, 0.0, 0.0},
      {"pan right only", 0, -1, 10000, 0.0, 1.0},
      {"pan left -6 dB right", 0, -1, -602, 1.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::ResetSound();
    const int h = Load(MakeWav(Constant(100, 2, 20000), 2, 44100, 16));
    ASSERT_GE(h, 0);
    if (c.level >= 0) ASSERT_EQ(kit::SetSoundVolume(c.level, h), 0);
    else ASSERT_EQ(kit::SetSoundVolumeCentibels(h, c.centibels), 0);
    ASSERT_EQ(kit::SetSoundPan(h, c.pan), 0);
    ASSERT_EQ(kit::PlaySoundHandle(h, kit::kPlayBack), 0);
    const auto out = Mix(10);
    // out[10] and out[11] are frame 5, left and right; the tolerance is 0.2 % of 20000 plus one
    // step.
    EXPECT_NEAR(out[10], 20000 * c.left, 20000 * 0.002 + 1);
    EXPECT_NEAR(out[11], 20000 * c.right, 20000 * 0.002 + 1);
  }
}

TEST_F(KitSound, SoundsAreSummedAndClipped) {
  for (int16_t v : {30000, -30000}) {
    const int a = Load(MakeWav(Constant(10, 1, v), 1, 44100, 16));
    const int b = Load(MakeWav(Constant(10, 1, v), 1, 44100, 16));
    const int quiet = Load(MakeWav(Constant(10, 1, 1000), 1, 44100, 16));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(quiet, 0);
    kit::PlaySoundHandle(a, kit::kPlayBack);
    kit::PlaySoundHandle(b, kit::kPlayBack);
    // Two sources of 30000 sum to 60000, clipped to 32767; -60000 clips to -32768.
    EXPECT_EQ(Mix(1)[0], v > 0 ? 32767 : -32768);
    kit::StopSoundHandle(b);
    kit::PlaySoundHandle(quiet, kit::kPlayBack);
    // Index 1 is frame 0's right sample of this second block: a (still playing) plus quiet's first
    // frame, 30000 + 1000 = 31000, unclipped. The mono sources reach both sides.
    EXPECT_EQ(Mix(1)[1], v + 1000);
    // Resets before the next sign so a and quiet do not keep playing into it.
    kit::ResetSound();
  }
}

TEST_F(KitSound, DamagedOrForeignDataIsRefused) {
  std::mt19937 rng(7);
  std::vector<uint8_t> noise(4096);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  noise[0] = 0;  // no MP3 frame sync at the start either
  auto wav = MakeWav(Tone(100, 2, 44100, 440, 1000), 2, 44100, 16);
  auto badFormat = wav;
  badFormat[12 + 12 + 8] = 3;  // IEEE float
  auto ogg = EncodeOgg(Tone(4410, 1, 44100, 440, 8000), 1, 44100);
  ASSERT_GT(ogg.size(), 100u);
  std::vector<uint8_t> oggHead(ogg.begin(), ogg.begin() + 60);
  // Refused inputs are random bytes, a bare RIFF tag, the WAV with an altered format byte, the
  // first 60 bytes of an Ogg file, and no bytes at all.
  const std::vector<std::vector<uint8_t>> bad = {noise, {'R', 'I', 'F', 'F'}, badFormat, oggHead, {}};
  for (const auto& b : bad) EXPECT_EQ(Load(b), -1);
  // A data chunk that claims more than the file holds keeps what is there.
  auto cut = wav;
  // Dropping 40 bytes removes ten 4-byte stereo frames, leaving 90 of the 100 frames the header
  // claims.
  cut.resize(cut.size() - 40);
  const int h = Load(cut);
  ASSERT_GE(h, 0);
  EXPECT_EQ(kit::SoundLengthFrames(h), 90);
  // An unknown handle, a negative one and a deleted one all report -1.
  EXPECT_EQ(kit::PlaySoundHandle(12345, kit::kPlayBack), -1);
  EXPECT_EQ(kit::IsSoundPlaying(-1), -1);
  EXPECT_EQ(kit::DeleteSound(h), 0);
  EXPECT_EQ(kit::IsSoundPlaying(h), -1);
}

TEST_F(KitSound, OggDecodesToTheTone) {
  const int rate = 22050;
  const auto pcm = Tone(rate, 2, rate, 441.0, 16000.0);
  const int h = Load(EncodeOgg(pcm, 2, rate));
  ASSERT_GE(h, 0);
  // The sound keeps its own rate; one second at 22050 Hz still fills 44100 output frames when
  // mixed.
  EXPECT_EQ(kit::SoundSampleRate(h), rate);
  EXPECT_EQ(kit::SoundLengthFrames(h), rate);
  ASSERT_EQ(kit::PlaySoundHandle(h, kit::kPlayBack), 0);
  // Mixes a little more than the one second of output, so the sound has ended by the last check.
  const auto out = Mix(2 * rate + 100);
  // Left 441 Hz, right 882 Hz, amplitude 16000: RMS 16000 / sqrt 2.
  EXPECT_NEAR(soundtest::Rms(out, 0, 4410, 40000), 11314, 300);
  EXPECT_NEAR(soundtest::Rms(out, 1, 4410, 40000), 11314, 300);
  // Zero crossings of the left side: 2 per period, 441 periods per second.
  int crossings = 0;
  // Counts sign changes between successive left samples over the first 44100 output frames, which
  // is one second.
  for (size_t i = 1; i < 2 * static_cast<size_t>(rate); ++i) crossings += (out[2 * i - 2] < 0) != (out[2 * i] < 0);
  EXPECT_NEAR(crossings, 882, 4);
  EXPECT_EQ(kit::IsSoundPlaying(h), 0);
}

TEST_F(KitSound, Mp3DecodesToTheTone) {
  const auto mp3 = EncodeMp3(Tone(44100, 1, 44100, 1000.0, 10000.0), 44100);
  if (mp3.empty()) GTEST_SKIP() << "no MP3 encoder to make the fixture";
  const int h = Load(mp3);
  ASSERT_GE(h, 0);
  EXPECT_EQ(kit::SoundSampleRate(h), 44100);
  // The encoder adds its delay and pads the last frame.
  EXPECT_GE(kit::SoundLengthFrames(h), 44100);
  EXPECT_LE(kit::SoundLengthFrames(h), 44100 + 3 * 1152);
  ASSERT_EQ(kit::PlaySoundHandle(h, kit::kPlayBack), 0);
  const auto out = Mix(50000);
  // LAME's encoding of this tone is about 5 % quieter (libavcodec's own
  // decoder measures the same 6718).
  EXPECT_NEAR(soundtest::Rms(out, 0, 4000, 40000), 6718, 70);
  // The source is mono, so the right side must equal the left exactly.
  EXPECT_EQ(soundtest::Rms(out, 1, 4000, 40000), soundtest::Rms(out, 0, 4000, 40000));
  int crossings = 0;
  // Skips the first 4000 frames so the encoder delay is not counted; 36000 frames at 1000 Hz give
  // 2 * 1000 * 36000 / 44100 ≈ 1632 crossings.
  for (size_t i = 4001; i < 40000; ++i) crossings += (out[2 * i - 2] < 0) != (out[2 * i] < 0);
  EXPECT_NEAR(crossings, 2 * 1000 * 36000 / 44100, 10);
}

// A looping Ogg restarts at its loop start without a gap: the frames after
// the join are exactly the frames the decoder gives from the loop start.
TEST_F(KitSound, OggLoopJoinIsSeamless) {
  const int rate = 44100;
  const int frames = 30000;
  const auto pcm = Tone(frames, 2, rate, 300.0, 12000.0);
  const auto ogg = EncodeOgg(pcm, 2, rate);
  const int once = Load(ogg);
  ASSERT_GE(once, 0);
  ASSERT_EQ(kit::SoundLengthFrames(once), frames);
  kit::PlaySoundHandle(once, kit::kPlayBack);
  // The first play, not looping, records what the decoder gives; every later frame is compared
  // with this reference.
  const auto decoded = Mix(frames);
  kit::DeleteSound(once);

  const int loop = Load(ogg);
  const int loopMs = 250;
  // 250 ms at 44100 Hz is frame 11025, so the tail from there to the end is 30000 - 11025 = 18975
  // frames.
  const int loopFrame = loopMs * rate / 1000;
  ASSERT_EQ(kit::SetSoundLoopStartMs(loopMs, loop), 0);
  ASSERT_EQ(kit::PlaySoundHandle(loop, kit::kPlayLoop), 0);
  const int tail = frames - loopFrame;
  // Covers the first pass, one whole loop from the loop start, and 500 frames into the next, so
  // two joins are checked.
  const auto out = Mix(frames + tail + 500);
  for (size_t i = 0; i < decoded.size(); ++i) ASSERT_EQ(out[i], decoded[i]) << "first pass, sample " << i;
  // Second pass from the loop start, third from the loop start again.
  for (int i = 0; i < tail + 500; ++i) {
    // i % tail wraps the reference back to loopFrame at each join.
    const size_t want = 2 * static_cast<size_t>(loopFrame + i % tail);
    const size_t got = 2 * static_cast<size_t>(frames + i);
    ASSERT_EQ(out[got], decoded[want]) << "after the join, frame " << i;
    ASSERT_EQ(out[got + 1], decoded[want + 1]) << "after the join, frame " << i;
  }
  EXPECT_EQ(kit::IsSoundPlaying(loop), 1);
  EXPECT_EQ(kit::StopSoundHandle(loop), 0);
  EXPECT_EQ(kit::IsSoundPlaying(loop), 0);
}

TEST_F(KitSound, StreamBufferLoopsReportsItsPositionAndHearsNewData) {
  const int rate = 22050;
  const int quarter = rate * 2;  // bytes of one second, mono
  // Four seconds of mono 16-bit samples, one second per quarter.
  const int h = kit::CreateStreamBuffer(1, rate, 4 * quarter);
  ASSERT_GE(h, 0);
  std::vector<int16_t> second(static_cast<size_t>(rate));
  for (int q = 0; q < 4; ++q) {
    // Quarter q holds the constant 1000 * (q + 1), so any sample tells which second is playing.
    std::fill(second.begin(), second.end(), static_cast<int16_t>(1000 * (q + 1)));
    ASSERT_EQ(kit::WriteStreamBuffer(h, q * quarter, second.data(), quarter), 0);
  }
  // A full quarter written from two bytes into the last quarter would run two bytes past the end,
  // so it is refused.
  EXPECT_EQ(kit::WriteStreamBuffer(h, 3 * quarter + 2, second.data(), quarter), -1);
  ASSERT_EQ(kit::SetStreamPosition(h, 0), 0);
  // 1 plays looping; the 0 further down plays once.
  ASSERT_EQ(kit::PlayStreamBuffer(h, 1), 0);
  EXPECT_EQ(kit::GetStreamPosition(h), 0);

  // 1.5 s in: quarter 1 plays.
  auto out = Mix(44100 + 22050);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out.back(), 2000);
  EXPECT_EQ(kit::GetStreamPosition(h) / quarter, 1);
  // Rewrite quarter 0 while quarter 1 plays: the next pass hears it.
  std::fill(second.begin(), second.end(), static_cast<int16_t>(-5000));
  ASSERT_EQ(kit::WriteStreamBuffer(h, 0, second.data(), quarter), 0);
  // 1.5 + 3 = 4.5 s wraps the 4 s buffer to 0.5 s, which is byte (22050 / 2) * 2 = 22050, inside
  // the rewritten quarter.
  out = Mix(44100 * 3);  // now 4.5 s: wrapped into quarter 0
  EXPECT_EQ(out.back(), -5000);
  EXPECT_EQ(kit::GetStreamPosition(h), (rate / 2) * 2);
  EXPECT_EQ(kit::IsStreamPlaying(h), 1);
  // kSilentCentibels mutes the stream; 0 centibels further down restores full level.
  ASSERT_EQ(kit::SetStreamVolume(h, kit::kSilentCentibels), 0);
  EXPECT_EQ(Mix(1)[0], 0);
  ASSERT_EQ(kit::StopStreamBuffer(h), 0);
  EXPECT_EQ(kit::IsStreamPlaying(h), 0);
  // Played once from a position, it stops at the end of the buffer.
  ASSERT_EQ(kit::SetStreamVolume(h, 0), 0);
  // Starting at 3.5 s leaves 0.5 s (11025 source frames, or 22050 output frames) before the buffer
  // ends, so output frame 22051 is silent and the stream has stopped.
  ASSERT_EQ(kit::SetStreamPosition(h, 3 * quarter + quarter / 2), 0);
  ASSERT_EQ(kit::PlayStreamBuffer(h, 0), 0);
  out = Mix(44100);
  EXPECT_EQ(out[0], 4000);
  EXPECT_EQ(out[2 * 22050 + 2], 0);
  EXPECT_EQ(kit::IsStreamPlaying(h), 0);
  EXPECT_EQ(kit::ReleaseStreamBuffer(h), 0);
  EXPECT_EQ(kit::IsStreamPlaying(h), -1);
}

TEST_F(KitSound, LoadSoundFindsGameFilesWithoutRegardToCase) {
  const TempFolder folder("tavo-sound");
  const std::string& tmpl = folder.path();
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::create_directories(tmpl + "/tv_se");
  const auto bytes = MakeWav(Constant(50, 1, 1234), 1, 44100, 16);
  std::ofstream(tmpl + "/tv_se/Bell.wav", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // LoadSound resolves paths from the working directory; the old directory is restored before any
  // ASSERT can return early.
  ASSERT_EQ(chdir(tmpl.c_str()), 0);
  // Upper case and backslashes must still find tv_se/Bell.wav.
  const int h = kit::LoadSound("TV_SE\\BELL.WAV", 3, -1);
  const int missing = kit::LoadSound("tv_se\\none.wav", 3, -1);
  EXPECT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(missing, -1);
  kit::PlaySoundHandle(h, kit::kPlayBack);
  // 1234 as the first left sample shows that the file found is the one played.
  EXPECT_EQ(Mix(1)[0], 1234);
}

// A headless run mixes exactly one 60th of a second per presented frame,
// and --audio-out's file holds all of it.
TEST_F(KitSound, HeadlessCaptureFollowsTheVirtualClock) {
  const TempFolder folder("tavo-capture");
  const std::string path = folder / "capture.wav";
  kit::KitOptions options;
  options.backend = kit::BackendKind::Headless;
  // audioOut names the capture file that the headless backend writes the mix into.
  options.audioOut = path;
  kit::ConfigureKit(options);
  ASSERT_EQ(kit::StartKit(), 0);
  ASSERT_EQ(kit::OpenSoundOutput(), 0);
  const auto tone = Tone(44100, 2, 44100, 1000.0, 10000.0);
  const int h = Load(MakeWav(tone, 2, 44100, 16));
  ASSERT_GE(h, 0);
  for (int f = 0; f < 10; ++f) kit::FlipScreen();  // 10 frames of silence
  kit::PlaySoundHandle(h, kit::kPlayBack);
  for (int f = 0; f < 80; ++f) kit::FlipScreen();  // the 1 s tone, then 1/3 s of silence
  // Each present mixes 735 frames, a sixtieth of 44100, so 90 presents give 66150.
  EXPECT_EQ(kit::MixedFrames(), 90 * 735);
  // The capture file is read back only after ShutdownKit, once the kit has finished with it.
  kit::ShutdownKit();

  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 44-byte WAV header, then 4 bytes per stereo 16-bit frame: 44 + 264600.
  ASSERT_EQ(file.size(), 44u + 90 * 735 * 4);
  // Reads a little-endian 32-bit field: offset 4 holds the RIFF size (file minus 8), offset 24 the
  // sample rate and offset 40 the data length.
  auto le32 = [&](size_t at) { return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (uint32_t(file[at + 3]) << 24); };
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(le32(4), file.size() - 8);
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(le32(40), 90u * 735 * 4);
  std::vector<int16_t> pcm((file.size() - 44) / 2);
  std::memcpy(pcm.data(), file.data() + 44, pcm.size() * 2);
  // The tone starts after 10 presents, at frame 7350, and must match bit for bit; zeros fill the
  // last 1/3 s.
  const size_t start = 10 * 735;
  for (size_t i = 0; i < start * 2; ++i) ASSERT_EQ(pcm[i], 0);
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(pcm[start * 2 + i], tone[i]) << "sample " << i;
  for (size_t i = (start + 44100) * 2; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0);
  // Amplitude 10000 gives an RMS of 10000 / sqrt 2 ≈ 7071.
  EXPECT_NEAR(soundtest::Rms(pcm, 0, start, start + 44100), 7071, 10);
}

}  // namespace
