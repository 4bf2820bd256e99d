/*
 * Checks the WADY decoder, the header parser and the volume formula against values worked out by
 * hand, then drives the streaming player through the headless mixer. The player tests write an
 * encoded entry at offset 333 of a temporary file and start it. They then call Run, which
 * alternates RefillWady with one game frame of mixing and collects the stereo output. Expected
 * rebuilds the intended sound: the first pass decoded from zero, and later passes decoded from the
 * loop point with the header's loop values. ExpectHeard compares the two sample by sample,
 * allowing for the small gain of the buffer volume.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/sound.h"
#include "sound/sound.h"
#include "sound/wady.h"
#include "sound_test_util.h"

namespace {

TEST(WadyDecode, BytesGiveTheValuesWorkedOutByHand) {
  struct Case {
    const char* what;
    int channels, scale;
    int16_t start[2];
    std::vector<uint8_t> bytes;
    std::vector<int16_t> want;
  };
  // Absolute bytes ignore the running value, so several cases start from a nonzero value to show
  // that. Delta bytes add scale times a table entry to it, and the wrap case expects 16-bit
  // wraparound rather than a clamp.
  const Case cases[] = {
      {"0x80 sets 0", 1, 1, {1234, 0}, {0x80}, {0}},
      {"0xBF sets 63 x 512", 1, 1, {-5, 0}, {0xBF}, {32256}},
      {"0xC0 sets -32768", 1, 7, {100, 0}, {0xC0}, {-32768}},
      {"0xFF sets -512", 1, 1, {0, 0}, {0xFF}, {-512}},
      {"0x40 with Scale 2 subtracts 0", 1, 2, {100, 0}, {0x40}, {100}},
      {"0x41 with Scale 2 subtracts 4", 1, 2, {100, 0}, {0x41}, {96}},
      {"entries 7, 41, 63 with Scale 3", 1, 3, {0, 0}, {0x07, 0x29, 0x3F}, {45, 810, 3810}},
      {"negative half", 1, 1, {0, 0}, {0x50, 0x7F, 0x60}, {-49, -1049, -1209}},
      {"an absolute byte then deltas", 1, 4, {9, 0}, {0x81, 0x01, 0x02}, {512, 520, 536}},
      {"the sum wraps at 16 bits", 1, 2, {32000, 0}, {0x3F}, {-31536}},
      {"Scale 0 holds the value", 1, 0, {77, 0}, {0x3F, 0x7F}, {77, 77}},
      {"stereo bytes alternate", 2, 1, {10, -10}, {0x01, 0x41, 0x80, 0xC0, 0x3E, 0x3F}, {12, -12, 0, -32768, 900, -31768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t values[2] = {c.start[0], c.start[1]};
    // Prefilled with 12345 so that any slot the decoder skips shows up as a mismatch.
    std::vector<int16_t> out(c.bytes.size(), 12345);
    // The frame count is bytes divided by channels, so the stereo case passes 3 frames for 6
    // bytes.
    DecodeWady(c.bytes.data(), static_cast<int>(c.bytes.size()) / c.channels, c.channels, c.scale, values, false,
               out.data());
    EXPECT_EQ(out, c.want);
    // The running values are left at the last decoded samples, so a later call carries on from
    // there. For stereo, values[1] holds the last right sample.
    EXPECT_EQ(values[c.channels - 1], c.want.back());
  }
}

TEST(WadyDecode, SilencedStereoOutputsZerosButFollowsTheBytes) {
  const uint8_t bytes[] = {0x3F, 0x3F, 0x3F, 0x3F};
  int16_t values[2] = {0, 0};
  int16_t out[4] = {1, 1, 1, 1};
  // The silence flag is on. Every output sample is zero, yet each channel's running value still
  // advances as in a normal decode, so an unsilenced call could resume at the right level.
  DecodeWady(bytes, 2, 2, 1, values, true, out);
  for (int16_t s : out) EXPECT_EQ(s, 0);
  EXPECT_EQ(values[0], 2000);
  EXPECT_EQ(values[1], 2000);
}

TEST(WadyHeader, UnplayableLayoutsAreRefusedAndLoopPointsKeptInside) {
  // Builds a 48-byte header from an empty sample list, then patches the channels at byte 6 and the
  // rate, length and loop start at 8, 12 and 24, all little-endian.
  auto header = [](int channels, int rate, uint32_t length, uint32_t loop) {
    std::vector<int16_t> none;
    std::vector<uint8_t> b = soundtest::EncodeWady(none, 1, 1, 0, 0, kWadyDeltaTable).bytes;
    b[6] = static_cast<uint8_t>(channels);
    for (int i = 0; i < 4; ++i) {
      b[8 + i] = static_cast<uint8_t>(rate >> (8 * i));
      b[12 + i] = static_cast<uint8_t>(length >> (8 * i));
      b[24 + i] = static_cast<uint8_t>(loop >> (8 * i));
    }
    return b;
  };
  WadyHeader h;
  EXPECT_TRUE(ParseWadyHeader(header(2, 44100, 1000, 200).data(), 48, &h));
  EXPECT_EQ(h.loopStart, 200u);
  // One byte short of the 48-byte header is refused.
  EXPECT_FALSE(ParseWadyHeader(header(2, 44100, 1000, 200).data(), 47, &h));
  // Three channels, zero channels and a zero rate are each refused.
  EXPECT_FALSE(ParseWadyHeader(header(3, 22050, 1000, 0).data(), 48, &h));
  EXPECT_FALSE(ParseWadyHeader(header(0, 22050, 1000, 0).data(), 48, &h));
  EXPECT_FALSE(ParseWadyHeader(header(1, 0, 1000, 0).data(), 48, &h));
  EXPECT_FALSE(ParseWadyHeader(header(2, 48000, 1000, 0).data(), 48, &h));  // larger than the work buffers
  EXPECT_FALSE(ParseWadyHeader(header(2, 0x57000000, 1000, 0).data(), 48, &h));  // a rate whose bytes overflow int
  auto wrongMagic = header(1, 22050, 10, 0);
  wrongMagic[0] = 'X';
  EXPECT_FALSE(ParseWadyHeader(wrongMagic.data(), 48, &h));
  // An odd stereo loop point would swap the channels at every join.
  ASSERT_TRUE(ParseWadyHeader(header(2, 22050, 1001, 301).data(), 48, &h));
  // The stereo length is rounded down to whole frames too: 1001 becomes 1000, just as the loop
  // point 301 becomes 300.
  EXPECT_EQ(h.dataLength, 1000u);
  EXPECT_EQ(h.loopStart, 300u);
  // A loop start at the end of the data (1000 of 1000) falls back to 0, the start of the piece.
  ASSERT_TRUE(ParseWadyHeader(header(1, 22050, 1000, 1000).data(), 48, &h));
  EXPECT_EQ(h.loopStart, 0u);
}

TEST(WadyVolume, LevelsFadeAndFocusGiveTheBufferVolume) {
  struct Case {
    int master, music, progress;
    bool audible;
    int want;
  };
  // The master and music levels give the base level, and progress counts thousandths of a fade
  // toward -9999. A piece that is not audible, or one with a zero master or music level, gets
  // -9999 outright.
  const Case cases[] = {
      {255, 255, 0, true, -2},        // 5420 - 5418
      {128, 128, 0, true, -4055},     // 5420 - 16384 / 12
      {100, 100, 500, true, -7293},   // A 4587, then half the way to -9999
      {255, 255, 100, true, -1001},   // a tenth into a fade: 2 + 9997 / 10
      {255, 255, 1000, true, -9999},  // a fade ends in silence
      {128, 128, 0, false, -9999},
      {255, 255, 500, false, -9999},
      {200, 0, 0, true, -9999},
      {0, 255, 0, true, -9999},
      {0, 255, 700, false, -9999},
      {1, 1, 0, true, -5420},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.master << " " << c.music << " " << c.progress << " " << c.audible);
    EXPECT_EQ(WadyVolumeCentibels(c.master, c.music, c.progress, c.audible), c.want);
  }
}

// The player against the stream heard through the mixer. At 22050 Hz every
// source frame is every second output frame.
class WadyPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ResetKit();
    kit::ResetSound();
    ::ResetSound();
    ResetSoundVariables();
    // The music output must come back as number 1; the ASSERT ends the test before any piece
    // starts if it doesn't.
    ASSERT_EQ(CreateMusicOutput(), 1);
    // Full levels: the buffer plays at -2 hundredths of a decibel, a gain
    // of 0.9977, so heard samples are compared within 1 + |s| / 300.
    G(90) = 255;
    G(91) = 255;
    // The process id in the file name keeps test processes running at the same time from sharing
    // one file.
    path_ = (std::filesystem::temp_directory_path() / ("tavo-wady-" + std::to_string(getpid()) + ".tvo")).string();
  }
  void TearDown() override {
    ::ResetSound();
    kit::ResetSound();
    kit::ResetKit();
    ResetSoundVariables();
    std::filesystem::remove(path_);
  }

  // The entry sits after some unrelated bytes, as inside an archive.
  uint32_t WriteArchive(const std::vector<uint8_t>& entry) {
    // 333 filler bytes precede the entry, and the returned 333 is the offset StartWady receives.
    const std::string before(333, 'Z');
    std::ofstream out(path_, std::ios::binary);
    out.write(before.data(), static_cast<std::streamsize>(before.size()));
    out.write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
    return 333;
  }

  // Frames of the game: refill, then one 60th of a second of mixing.
  std::vector<int16_t> Run(int frames) {
    // In each game frame, RefillWady tops up the buffer before kHeadlessFramesPerPresent frames of
    // interleaved stereo are mixed and appended.
    std::vector<int16_t> all;
    std::vector<int16_t> buf(kit::kHeadlessFramesPerPresent * 2);
    for (int f = 0; f < frames; ++f) {
      RefillWady();
      kit::MixAudio(buf.data(), kit::kHeadlessFramesPerPresent);
      all.insert(all.end(), buf.begin(), buf.end());
    }
    return all;
  }

  // The decoded piece as it should sound: the first pass, then passes from
  // the loop point starting at the loop values.
  static std::vector<int16_t> Expected(const std::vector<uint8_t>& entry, int passes, bool playOnce) {
    WadyHeader h;
    // The first pass decodes all the data from zero values. Each later pass starts at sample
    // loopStart with loopLeft and loopRight. With playOnce, only stereo passes are silenced.
    EXPECT_TRUE(ParseWadyHeader(entry.data(), entry.size(), &h));
    const uint8_t* data = entry.data() + kWadyHeaderSize;
    std::vector<int16_t> out(h.dataLength);
    int16_t values[2] = {0, 0};
    DecodeWady(data, static_cast<int>(h.dataLength) / h.channels, h.channels, h.scale, values, false, out.data());
    for (int p = 1; p < passes; ++p) {
      std::vector<int16_t> pass(h.dataLength - h.loopStart);
      int16_t v[2] = {h.loopLeft, h.loopRight};
      DecodeWady(data + h.loopStart, static_cast<int>(pass.size()) / h.channels, h.channels, h.scale, v,
                 playOnce && h.channels == 2, pass.data());
      out.insert(out.end(), pass.begin(), pass.end());
    }
    return out;
  }

  static void ExpectHeard(const std::vector<int16_t>& heard, const std::vector<int16_t>& want, int channels,
                          size_t frames) {
    // Source frame k is output frame 2k, whose left and right samples sit at 4k and 4k + 1. A mono
    // source is expected on both sides.
    ASSERT_GE(want.size(), frames * channels);
    ASSERT_GE(heard.size(), frames * 4);
    for (size_t k = 0; k < frames; ++k) {
      for (int side = 0; side < 2; ++side) {
        const int w = want[k * channels + (channels == 2 ? side : 0)];
        const int got = heard[4 * k + side];
        // The tolerance covers the -2 centibel gain; for w = 9000 it allows 31.
        ASSERT_NEAR(got, w, 1 + std::abs(w) / 300) << "source frame " << k << " side " << side;
      }
    }
  }

  std::string path_;
};

TEST_F(WadyPlayer, ShortMonoPieceIsDecodedWholeAndPlayedOnce) {
  const int rate = 22050;
  const auto pcm = soundtest::Tone(3 * rate, 1, rate, 330.0, 9000.0);
  const auto wady = soundtest::EncodeWady(pcm, 1, rate, 2, 0, kWadyDeltaTable);
  StartWady(path_, WriteArchive(wady.bytes));
  ASSERT_EQ(gWady.musicState, 1);
  EXPECT_TRUE(gWady.shortPiece);
  // 270 game frames are 4.5 s, past both the 3 s piece and the four-second buffer.
  const auto heard = Run(4 * 60 + 30);
  const auto want = Expected(wady.bytes, 1, false);
  ExpectHeard(heard, want, 1, 3 * rate);
  // Then the silence of the rest of the four-second buffer, then nothing.
  for (size_t i = 3 * 44100 * 2; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
  // Once the buffer has played out, the stream no longer plays.
  EXPECT_EQ(kit::IsStreamPlaying(gWady.stream), 0);
  EXPECT_EQ(gWady.nextQuarter, 0);  // never refilled
}

// 5.3 seconds of stereo with the loop point just after 1 s: the coded sound ends
// 0.3 s into the sixth second, so that quarter holds 0.3 s of the end and
// 0.7 s from the loop point; the stream continues without a gap.
TEST_F(WadyPlayer, LongStereoPieceLoopsSeamlesslyAtAQuarterBoundary) {
  const int rate = 22050;
  // 22050 × 53 / 10 gives 116865 frames.
  const int frames = rate * 53 / 10;
  const auto pcm = soundtest::Tone(frames, 2, rate, 150.0, 12000.0);
  // A loop point away from the zero crossings and deltas only, so the loop
  // values matter for the whole of every later pass.
  const auto wady = soundtest::EncodeWady(pcm, 2, rate, 2, rate + 37, kWadyDeltaTable, true);
  ASSERT_GT(std::abs(wady.loopLeft), 500);
  ASSERT_GT(std::abs(wady.loopRight), 500);
  StartWady(path_, WriteArchive(wady.bytes));
  ASSERT_EQ(gWady.musicState, 1);
  EXPECT_FALSE(gWady.shortPiece);
  const int seconds = 13;
  // 13 s is 780 game frames. Each pass after the first holds 116865 - 22087 = 94778 frames, about
  // 4.3 s, so four passes cover well over the 13 s compared.
  const auto heard = Run(seconds * 60);
  const auto want = Expected(wady.bytes, 4, false);
  ExpectHeard(heard, want, 2, static_cast<size_t>(seconds) * rate);
  EXPECT_EQ(gWady.looped, 1);
  EXPECT_EQ(kit::IsStreamPlaying(gWady.stream), 1);
}

TEST_F(WadyPlayer, PlayOnceSilencesStereoAfterItsFirstPassButNotMono) {
  const int rate = 11025;
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    // The fixture has already run SetUp. Each channel count resets again here and tears down at
    // the end, so the two runs share no state.
    SetUp();
    S(17) = 1;
    // 49612 frames, with the loop point at frame 5512.
    const int frames = rate * 9 / 2;
    const auto pcm = soundtest::Tone(frames, channels, rate, 200.0, 15000.0);
    const auto wady = soundtest::EncodeWady(pcm, channels, rate, 4, rate / 2, kWadyDeltaTable);
    StartWady(path_, WriteArchive(wady.bytes));
    const auto heard = Run(9 * 60);
    const auto want = Expected(wady.bytes, 2, true);
    // With factor 4, source frame k is output frame 4k, whose left sample is at 8k. Only the left
    // side is compared.
    const int factor = 44100 / rate;
    double after = 0;
    // 8 s of source: the 4.5 s first pass plus 3.5 s of the second pass, which starts at the loop
    // point.
    for (size_t k = 0; k < static_cast<size_t>(8 * rate); ++k) {
      const int w = want[k * channels];
      const int got = heard[2 * factor * k];
      ASSERT_NEAR(got, w, 1 + std::abs(w) / 300) << "source frame " << k;
      // Sums the heard magnitude after the first pass ends. The stereo second pass must be silent,
      // while the mono one must be loud.
      if (k > static_cast<size_t>(frames)) after += std::abs(got);
    }
    if (channels == 2) EXPECT_EQ(after, 0.0);
    else EXPECT_GT(after, 1e6);
    EXPECT_EQ(kit::IsStreamPlaying(gWady.stream), 1);  // the buffer keeps running
    TearDown();
  }
}

TEST_F(WadyPlayer, FadeStopsThePieceAfterTheStatedFrames) {
  const int rate = 22050;
  const auto wady = soundtest::EncodeWady(soundtest::Tone(5 * rate, 1, rate, 300, 8000), 1, rate, 2, 0, kWadyDeltaTable);
  StartWady(path_, WriteArchive(wady.bytes));
  // Here the progress grows by 10 per game frame, so after Run(50) it is 10 + 50 × 10 = 510. After
  // 49 more frames it reaches 1000 and the piece still counts as playing. The next frame stops it,
  // releases the stream and clears the progress.
  FadeOutWady(10);
  ApplyWadyVolume();
  EXPECT_EQ(kit::GetSoundVolumeCentibels(gWady.stream), -101);  // 2 + 9997 x 10 / 1000
  Run(50);
  ApplyWadyVolume();
  EXPECT_EQ(gWady.fadeProgress, 510);
  EXPECT_EQ(kit::GetSoundVolumeCentibels(gWady.stream), -5100);  // 2 + 9997 x 510 / 1000
  Run(49);
  EXPECT_EQ(gWady.musicState, 1);
  Run(1);
  EXPECT_EQ(gWady.musicState, 0);
  EXPECT_EQ(gWady.stream, -1);
  EXPECT_EQ(gWady.fadeProgress, 0);
}

TEST_F(WadyPlayer, PauseHoldsThePositionAndResumeGoesOn) {
  const int rate = 22050;
  const auto wady = soundtest::EncodeWady(soundtest::Tone(6 * rate, 1, rate, 300, 8000), 1, rate, 2, 0, kWadyDeltaTable);
  StartWady(path_, WriteArchive(wady.bytes));
  Run(30);
  PauseWady();
  EXPECT_EQ(gWady.musicState, 2);
  // The position is read while paused, to check that 30 more frames leave it unchanged.
  const int at = kit::GetStreamPosition(gWady.stream);
  const auto quiet = Run(30);
  for (int16_t s : quiet) ASSERT_EQ(s, 0);
  EXPECT_EQ(kit::GetStreamPosition(gWady.stream), at);
  ResumeWady();
  EXPECT_EQ(gWady.musicState, 1);
  Run(30);
  // 22050 Hz / 60 is 367.5 frames per game frame. 30 game frames make 11025 frames, which is 22050
  // bytes of 16-bit mono.
  EXPECT_EQ(kit::GetStreamPosition(gWady.stream), at + 30 * 735);  // 2 bytes per frame, half the rate
}

TEST_F(WadyPlayer, NothingPlaysWithoutTheMagicOrTheFile) {
  const int rate = 22050;
  auto wady = soundtest::EncodeWady(soundtest::Tone(rate, 1, rate, 300, 8000), 1, rate, 2, 0, kWadyDeltaTable);
  // Breaks the magic by replacing 'A' with 'E'.
  wady.bytes[1] = 'E';
  StartWady(path_, WriteArchive(wady.bytes));
  EXPECT_EQ(gWady.musicState, 0);
  EXPECT_EQ(gWady.stream, -1);
  // A missing file leaves nothing playing too.
  StartWady(path_ + ".missing", 0);
  EXPECT_EQ(gWady.musicState, 0);
  // A cut file plays what is there and silence for the rest.
  wady.bytes[1] = 'A';
  // Keeps 0.5 s of coded bytes (11025 samples) after the header.
  wady.bytes.resize(kWadyHeaderSize + rate / 2);
  StartWady(path_, WriteArchive(wady.bytes));
  EXPECT_EQ(gWady.musicState, 1);
  const auto heard = Run(70);
  // The first 22050 output frames carry the tone; an 8000-amplitude sine has an RMS of about 5657.
  // From two frames past that point, the left channel must be exactly silent.
  EXPECT_GT(soundtest::Rms(heard, 0, 0, 44100 / 2), 4000);
  EXPECT_EQ(soundtest::Rms(heard, 0, 44100 / 2 + 2, heard.size() / 2), 0);
}

}  // namespace
