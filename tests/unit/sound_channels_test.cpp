/*
 * Checks the game's sound layer on top of the kit mixer: role volumes taken from G variables, mute
 * switches, voice, effect, system, extra and loop sounds, Ogg music looping, fades, focus loss and
 * the script sound commands. The fixture builds a temporary game folder, makes it the working
 * directory and resets kit, sound, command, global and gamemain state around each test. Files are
 * constant-level WAVs, so mixing one frame with Heard shows both which file plays and at what
 * volume. InitSound comes before any playback, and UpdateSound stands for one frame, advancing
 * fades and volume checks.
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
#include "platform/kit_internal.h"
#include "platform/sound.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "sound/wady.h"
#include "sound_test_util.h"

namespace {

// A game folder with voice and effect folders. The kit tells formats by
// content, so the ".ogg" files here hold WAV: a constant level per file
// shows which file plays.
class SoundChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, which the writable data() buffer allows.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-channels-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    cwd_ = std::filesystem::current_path().string();
    // The game code looks up folders such as tv_cv from the working directory, so it is switched
    // to the temporary folder.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    kit::ResetKit();
    kit::ResetSound();
    ::ResetSound();
    ResetSoundCommands();
    ResetSoundVariables();
    ResetGlobal();
    ResetGamemain();
    // Setting G90 to G94 to 255 leaves the five-channel role levels at full, so tests only scale
    // where they choose to.
    for (int g = 90; g <= 94; ++g) G(g) = 255;
    S(16) = 60;
  }
  void TearDown() override {
    ::ResetSound();
    kit::ResetSound();
    kit::ResetKit();
    ResetSoundVariables();
    ResetGlobal();
    ResetGamemain();
    // The old working directory comes back before the folder is removed.
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }

  // Writes a mono, 16-bit, 44100 Hz WAV with every sample equal to level, one second long by
  // default.
  void File(const std::string& path, int16_t level, int frames = 44100) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + path).parent_path());
    const auto bytes = soundtest::MakeWav(std::vector<int16_t>(static_cast<size_t>(frames), level), 1, 44100, 16);
    std::ofstream(dir_ + "/" + path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Mixes one stereo frame and returns its left sample.
  static int16_t Heard() {
    int16_t out[2];
    kit::MixAudio(out, 1);
    return out[0];
  }

  std::string dir_, cwd_;
};

TEST_F(SoundChannels, RoleLevelsFollowTheLayout) {
  // In the five-channel layout the roles read G90 to G94, and the last two roles reuse G93 and G94
  // in an order that the swap flag changes.
  for (int g = 90; g <= 94; ++g) G(g) = g;  // G90 = 90 ...
  struct Case {
    int ten, swap;
    int want[kSoundRoles];
  };
  // Ten-channel: master on channel 2, music 3, voice 4, effect 5, loop 6,
  // system 7, background voice 9; G71 + c = 10 c.
  const Case cases[] = {
      {0, 0, {90, 91, 92, 93, 94, 93, 94}},
      {0, 1, {90, 91, 92, 93, 93, 94, 94}},
      {1, 0, {20, 30, 40, 50, 60, 70, 90}},
  };
  const int channels[kSoundRoles] = {2, 3, 4, 5, 6, 7, 9};
  // With ten channels each role reads G(71 + its channel). For example, background voice on
  // channel 9 reads G80, which is 90.
  for (int c = 0; c < 10; ++c) G(71 + c) = 10 * c;
  for (const Case& c : cases) {
    gGlobal.config.tenChannelVolumes = c.ten;
    gGlobal.config.fiveChannelLayout = c.swap;
    for (int r = 0; r < kSoundRoles; ++r) gSound.roleChannel[r] = channels[r];
    for (int r = 0; r < kSoundRoles; ++r) EXPECT_EQ(RoleLevel(r), c.want[r]) << "layout " << c.ten << c.swap << " role " << r;
  }
  gGlobal.config.tenChannelVolumes = 0;
  gSound.soundActive = 1;
  // G90 is 90 here, so 200 * 90 / 256 = 70.
  EXPECT_EQ(AudibleLevel(200), 200 * 90 / 256);
  gGamemain.systemScreen = 7;  // the panic picture silences everything
  EXPECT_EQ(AudibleLevel(200), 0);
  gGamemain.systemScreen = 0;
  gSound.soundActive = 0;
  // Turning sound off gives 0 regardless of level.
  EXPECT_EQ(AudibleLevel(200), 0);
}

TEST_F(SoundChannels, CharacterSwitchesAndLevels) {
  gGlobal.config.voiceNames[3] = "MIKA";
  gSound.voicePatterns[0] = "ai_";
  gSound.voicePatterns[5] = "MIKA";
  // G10 goes with voicePatterns[0] and G15 with voicePatterns[5].
  G(10) = 100;
  G(15) = 40;
  EXPECT_EQ(CharacterVoiceMuted("MIKA0001"), 0);
  // Bit 3 of G70 matches voiceNames[3], "MIKA".
  G(70) = 1 << 3;
  EXPECT_EQ(CharacterVoiceMuted("MIKA0001"), 1);
  EXPECT_EQ(CharacterVoiceMuted("mika0001"), 0);  // letter case counts
  G(70) = 0;
  // G45 mutes names matching pattern 0, and "ai_" is found inside "xai_01".
  G(45) = 1;
  EXPECT_EQ(CharacterVoiceMuted("xai_01"), 1);
  EXPECT_EQ(CharacterVoiceMuted("MIKA0001"), 0);
  EXPECT_EQ(CharacterLevel("ai_MIKA"), 100);  // the first pattern wins
  EXPECT_EQ(CharacterLevel("MIKA0001"), 40);
  // A name that matches no pattern keeps the full level, 256.
  EXPECT_EQ(CharacterLevel("NOBODY"), 256);
}

// Which channels still play under each mute switch, in both layouts.
TEST_F(SoundChannels, MuteSwitchesSilenceTheirChannels) {
  File("tv_cv/V1.ogg", 1000);
  File("tv_se/E1.ogg", 1000);
  File("tv_se/SSE01.ogg", 1000);
  struct Case {
    const char* what;
    int ten;
    int g53, g96, g97, g98, g81;
    bool voice, effect, system, loop, background;
  };
  const Case cases[] = {
      {"nothing muted", 0, 0, 0, 0, 0, 0, true, true, true, true, true},
      {"G53 mutes all", 0, 1, 0, 0, 0, 0, false, false, false, false, false},
      {"G96 voice and background voice", 0, 0, 1, 0, 0, 0, false, true, true, true, false},
      {"G97 effect", 0, 0, 0, 1, 0, 0, true, false, true, true, true},
      {"G98 system", 0, 0, 0, 0, 1, 0, true, true, false, true, true},
      {"ten: nothing muted", 1, 0, 0, 0, 0, 0, true, true, true, true, true},
      {"ten: master channel", 1, 0, 0, 0, 0, 1 << 0, false, false, false, false, false},
      {"ten: voice channel", 1, 0, 0, 0, 0, 1 << 2, false, true, true, true, true},
      {"ten: effect channel", 1, 0, 0, 0, 0, 1 << 3, true, false, true, true, true},
      {"ten: loop channel", 1, 0, 0, 0, 0, 1 << 4, true, true, true, false, true},
      {"ten: system channel", 1, 0, 0, 0, 0, 1 << 5, true, true, false, true, true},
      {"ten: background voice channel", 1, 0, 0, 0, 0, 1 << 6, true, true, true, true, false},
      {"ten: five-channel switches do nothing", 1, 1, 1, 1, 1, 0, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::ResetSound();
    gGlobal.config.tenChannelVolumes = c.ten;
    for (int r = 0; r < kSoundRoles; ++r) gSound.roleChannel[r] = r;
    for (int ch = 0; ch < 10; ++ch) G(71 + ch) = 255;
    G(53) = c.g53;
    G(96) = c.g96;
    G(97) = c.g97;
    G(98) = c.g98;
    G(81) = c.g81;
    InitSound();
    PlayVoice("V1");
    PlayEffect("E1");
    PlaySystemSound(1);
    PlayLoopEffect("E1", 2);
    PlayBackgroundVoice("V1");
    // A muted play leaves its handle at -1.
    EXPECT_EQ(gSound.voice >= 0, c.voice);
    EXPECT_EQ(gSound.effect >= 0, c.effect);
    EXPECT_EQ(gSound.systemSounds[0] >= 0, c.system);
    EXPECT_EQ(gSound.loops[2].handle >= 0, c.loop);
    EXPECT_EQ(gSound.backgroundVoice >= 0, c.background);
  }
}

TEST_F(SoundChannels, VoiceReplacesVoiceAndChoosesItsFile) {
  File("tv_cv/A001.ogg", 1000);
  File("tv_cv/A001X.ogg", 2000);
  File("tv_cv/A002.ogg", 3000);
  File("tv_cv2/B001.ogg", 4000);
  File("tv_cv3/B001.ogg", 5000);
  InitSound();
  ASSERT_EQ(gSound.started, 1);
  G(90) = 255;
  G(92) = 255;
  PlayVoice("A001");
  const int first = gSound.voice;
  EXPECT_EQ(IsVoicePlaying(), 1);
  EXPECT_EQ(Heard(), 1000 * 254 / 255);  // AudibleLevel(255) is 254
  PlayVoice("A002");
  EXPECT_EQ(kit::IsSoundPlaying(first), -1);  // deleted, not left playing
  EXPECT_EQ(Heard(), 3000 * 254 / 255);
  // A changed player name prefers the recording that avoids it.
  S(6) = 1;
  // A001X exists and is chosen, but for A002 there is no such variant and the plain file plays.
  PlayVoice("A001");
  EXPECT_EQ(Heard(), 2000 * 254 / 255);
  PlayVoice("A002");
  EXPECT_EQ(Heard(), 3000 * 254 / 255);
  S(6) = 0;
  // Voice archives are searched from the last: tv_cv3 before tv_cv2.
  PlayVoice("B001");
  EXPECT_EQ(Heard(), 5000 * 254 / 255);
  std::filesystem::remove(dir_ + "/tv_cv3/B001.ogg");
  PlayVoice("B001");
  EXPECT_EQ(Heard(), 4000 * 254 / 255);
  G(59) = 1;  // the second voice archive is skipped
  PlayVoice("B001");
  // The failed lookup plays nothing and records a report that starts with "CV: " and the name.
  EXPECT_EQ(gSound.voice, -1);
  EXPECT_EQ(gSound.lastReport, "CV: B001 \x82\xaa\x82\xc8\x82\xa2");
  StopVoice();
  EXPECT_EQ(IsVoicePlaying(), 0);
}

TEST_F(SoundChannels, EffectsSystemRingAndExtraSounds) {
  File("tv_se/E1.ogg", 1000);
  File("tv_se/SSE03.ogg", 100);
  File("tv_se/BANG.MP3", 300);  // an MP3 name is used as it is
  // X0 to X8 hold levels 10 to 90.
  for (int i = 0; i < 9; ++i) File("tv_se/X" + std::to_string(i) + ".ogg", static_cast<int16_t>(10 * (i + 1)));
  InitSound();
  PlayEffect("E1");
  EXPECT_EQ(IsEffectPlaying(), 1);
  PlayEffect("BANG.MP3");
  EXPECT_EQ(gSound.lastReport, "");
  EXPECT_EQ(Heard(), 300 * 254 / 255);
  PlayEffect("NONE");
  EXPECT_EQ(gSound.lastReport, "SE: NONE \x82\xaa\x82\xc8\x82\xa2");
  EXPECT_EQ(IsEffectPlaying(), 0);

  // System sounds go into a ring of four slots, so the fifth call lands in slot 0 and deletes the
  // handle that was there; systemRing then points at slot 1.
  int handles[5];
  for (int i = 0; i < 5; ++i) {
    PlaySystemSound(3);
    handles[i] = gSound.systemSounds[i % 4];
  }
  EXPECT_EQ(kit::IsSoundPlaying(handles[0]), -1);  // the fifth replaced the first
  EXPECT_EQ(gSound.systemSounds[0], handles[4]);
  EXPECT_EQ(kit::IsSoundPlaying(handles[1]), 1);
  EXPECT_EQ(gSound.systemRing, 1);
  gSound.lastReport.clear();
  PlaySystemSound(7);  // missing: silent, no report, the ring stays
  EXPECT_EQ(gSound.lastReport, "");
  EXPECT_EQ(gSound.systemRing, 1);

  // Extra sounds are stored under upper-case names; the ninth call reuses slot 0 and deletes its
  // older sound.
  for (int i = 0; i < 8; ++i) PlayExtraSound("x" + std::to_string(i));
  const int slot0 = gSound.extra[0];
  EXPECT_EQ(gSound.extraNames[7], "X7");
  PlayExtraSound("x8");
  EXPECT_EQ(kit::IsSoundPlaying(slot0), -1);
  EXPECT_EQ(gSound.extraNames[0], "X8");
  // "OFF" clears every extra slot.
  PlayExtraSound("OFF");
  for (int i = 0; i < kExtraSounds; ++i) EXPECT_EQ(gSound.extra[i], -1);
}

TEST_F(SoundChannels, LoopFadesLastTheStatedFrames) {
  File("tv_se/RAIN.ogg", 1000);
  InitSound();
  // 2000 ms at 60 Hz: 33 steps of 1985, full after 34 frames.
  FadeInLoopEffect("RAIN", 3, 2000);
  ASSERT_GE(gSound.loops[3].handle, 0);
  // Steps are the time divided by 60, truncated, and each step is 65536 divided by that count:
  // 65536 / 33 = 1985. The 33 steps give 65505, and the 34th update reaches kFadeFull.
  EXPECT_EQ(gSound.loops[3].fadeStep, 1985);
  EXPECT_EQ(kit::GetSoundVolume(gSound.loops[3].handle), 0);
  for (int f = 1; f <= 33; ++f) UpdateSound();
  EXPECT_EQ(gSound.loops[3].fadeLevel, 33 * 1985);
  UpdateSound();
  EXPECT_EQ(gSound.loops[3].fadeLevel, kFadeFull);
  // At full fade the volume is AudibleLevel(255), which is 254.
  EXPECT_EQ(kit::GetSoundVolume(gSound.loops[3].handle), 254);
  EXPECT_EQ(gSound.loopEffectName, "RAIN");

  // 1000 ms: 16 steps of -4096, the channel is freed on the 16th frame.
  FadeOutLoopEffect(3, 1000);
  EXPECT_EQ(gSound.loops[3].fadeStep, -4096);
  const int h = gSound.loops[3].handle;
  for (int f = 1; f <= 15; ++f) UpdateSound();
  EXPECT_EQ(gSound.loops[3].fadeLevel, 4096);
  // 254 * 4096 / 65536 = 15.
  EXPECT_EQ(kit::GetSoundVolume(h), 254 * 4096 / 65536);
  UpdateSound();
  EXPECT_EQ(gSound.loops[3].handle, -1);
  EXPECT_EQ(kit::IsSoundPlaying(h), -1);

  // A looping effect is lowered while a voice plays when S2 is set.
  File("tv_cv/V.ogg", 500);
  PlayLoopEffect("RAIN", 1);
  PlayVoice("V");
  S(2) = 4;
  UpdateSound();
  // With S2 = 4 and a voice playing, the loop is expected at six tenths of 255, which is 153,
  // before AudibleLevel scales it.
  EXPECT_EQ(kit::GetSoundVolume(gSound.loops[1].handle), AudibleLevel(6 * 255 / 10));
  // An empty name stops the channel (SELOOP "0").
  PlayLoopEffect("", 1);
  EXPECT_EQ(gSound.loops[1].handle, -1);
  EXPECT_EQ(gSound.loopEffectName, "");
}

TEST_F(SoundChannels, CrossFadeAlternatesChannelsZeroAndOne) {
  File("tv_se/A.ogg", 1000);
  File("tv_se/B.ogg", 2000);
  InitSound();
  // 500 / 60 = 8 steps of 65536 / 8 = 8192. The first cross-fade uses channel 1.
  CrossFadeLoopEffect("A", 500);  // 8 steps
  EXPECT_GE(gSound.loops[1].handle, 0);
  EXPECT_EQ(gSound.loops[1].fadeStep, 8192);
  for (int f = 0; f < 8; ++f) UpdateSound();
  EXPECT_EQ(gSound.loops[1].fadeLevel, kFadeFull);
  // The next cross-fade fades channel 1 out while the new effect rises on channel 0.
  CrossFadeLoopEffect("B", 500);
  EXPECT_EQ(gSound.loops[1].fadeStep, -8192);
  EXPECT_EQ(gSound.loops[0].fadeStep, 8192);
  EXPECT_EQ(gSound.loopEffectName, "B");
  for (int f = 0; f < 8; ++f) UpdateSound();
  EXPECT_EQ(gSound.loops[1].handle, -1);
  EXPECT_EQ(gSound.loops[0].fadeLevel, kFadeFull);
  EXPECT_EQ(Heard(), 2000 * 254 / 255);
}

TEST_F(SoundChannels, OggMusicLoopsFromItsLoopStartAndFadesOut) {
  const int frames = 20000;
  const auto tone = soundtest::Tone(frames, 2, 44100, 200.0, 9000.0);
  const auto ogg = soundtest::EncodeOgg(tone, 2, 44100);
  std::filesystem::create_directories(dir_ + "/tv_ogm");
  std::ofstream(dir_ + "/tv_ogm/bgm02.ogg", std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
  // Index 1 belongs to music 2, bgm02. At 44100 Hz, 100 ms is 4410 frames, the join point below.
  gGlobal.config.oggLoopStartMs[1] = 100;
  InitSound();
  G(91) = 255;

  // The decoded piece, heard once through a plain handle.
  const int ref = kit::LoadSoundFromMemory(ogg.data(), ogg.size());
  // The reference is played at the music's own level, so its samples can be compared directly.
  kit::SetSoundVolume(AudibleLevel(255), ref);
  kit::PlaySoundHandle(ref, kit::kPlayBack);
  std::vector<int16_t> once(frames * 2);
  kit::MixAudio(once.data(), frames);
  kit::DeleteSound(ref);

  PlayMusic(2);
  EXPECT_EQ(S(808), 2);
  EXPECT_EQ(S(851), 2);
  const int music = gSound.music;
  ASSERT_GE(music, 0);
  std::vector<int16_t> heard(3 * frames * 2);
  kit::MixAudio(heard.data(), 3 * frames);
  const int loop = 4410;
  // After the first full pass, the music must continue with the reference's frames from 4410
  // onward.
  for (int i = 0; i < frames - loop; ++i) {
    ASSERT_EQ(heard[2 * (frames + i)], once[2 * (loop + i)]) << "after the join, frame " << i;
    ASSERT_EQ(heard[2 * (frames + i) + 1], once[2 * (loop + i) + 1]) << "after the join, frame " << i;
  }
  PlayMusic(2);  // already playing: not restarted
  EXPECT_EQ(gSound.music, music);

  FadeOutMusic(100);  // 3000 / 100: 30 frames
  EXPECT_EQ(S(808), 0);
  for (int f = 1; f < 30; ++f) UpdateSound();
  // Traced: 254 * 100 / 3000 = 8, 8 * 255 / 256 = 7.
  EXPECT_EQ(kit::GetSoundVolume(music), 254 * 100 / 3000 * 255 / 256);
  UpdateSound();
  EXPECT_EQ(gSound.music, -1);
  // S808 was cleared when the fade began, and S851 is cleared only when the channel is freed.
  EXPECT_EQ(S(851), 0);

  S(17) = 1;  // plays once
  PlayMusic(2);
  kit::MixAudio(heard.data(), 3 * frames);
  // Played once, the handle has ended but still exists, so the result is 0, not -1.
  EXPECT_EQ(kit::IsSoundPlaying(gSound.music), 0);
  PlayMusic(0);
  EXPECT_EQ(gSound.music, -1);
  EXPECT_EQ(S(808), 0);
}

TEST_F(SoundChannels, LosingFocusSilencesAndRegainingRaisesTheMaster) {
  File("tv_cv/V.ogg", 1000, 44100 * 10);
  InitSound();
  PlayVoice("V");
  // Losing focus sets every volume to 0 on the next UpdateSound.
  kit::detail::Input().active = 0;
  UpdateSound();
  EXPECT_EQ(gSound.soundActive, 0);
  EXPECT_EQ(kit::GetSoundVolume(gSound.voice), 0);
  EXPECT_EQ(Heard(), 0);
  kit::detail::Input().active = 1;
  UpdateSound();
  EXPECT_EQ(gSound.soundActive, 1);
  // Regaining focus puts G90 back at 255.
  EXPECT_EQ(G(90), 255);
  EXPECT_EQ(kit::GetSoundVolume(gSound.voice), 254);
  // SOUND_GLOBAL keeps sound on without focus.
  G(57) = 1;
  kit::detail::Input().active = 0;
  UpdateSound();
  EXPECT_EQ(kit::GetSoundVolume(gSound.voice), 254);
}

TEST_F(SoundChannels, BackgroundVoiceWaitsForTheVoice) {
  File("tv_cv/BG.ogg", 700, 44100 * 5);
  File("tv_cv/V.ogg", 1000, 100);
  InitSound();
  gSound.backgroundVoiceName = "BG";
  PlayBackgroundVoice("BG");
  EXPECT_EQ(kit::GetSoundVolume(gSound.backgroundVoice), 254);
  PlayVoice("V");
  // The background voice goes quiet as soon as a voice starts and stays quiet while that voice
  // plays.
  EXPECT_EQ(kit::GetSoundVolume(gSound.backgroundVoice), 0);
  UpdateSound();
  EXPECT_EQ(kit::GetSoundVolume(gSound.backgroundVoice), 0);
  Heard();
  std::vector<int16_t> rest(400);
  // The voice is 100 frames long, so this mix runs past its end; the next UpdateSound raises the
  // background voice again.
  kit::MixAudio(rest.data(), 200);  // the voice ends
  UpdateSound();
  EXPECT_EQ(kit::GetSoundVolume(gSound.backgroundVoice), 254);
  PlayBackgroundVoice("OFF");
  EXPECT_EQ(gSound.backgroundVoice, -1);
}

TEST_F(SoundChannels, VoiceCommandsAndUntil) {
  File("tv_cv/V1.ogg", 1000, 441);
  File("tv_se/E1.ogg", 2000, 882);
  InitSound();
  // While skipping CV records the name but plays nothing.
  CommandCV("V1", true);
  EXPECT_EQ(gSound.voice, -1);
  EXPECT_EQ(gSoundCommands.voiceName, "V1");
  EXPECT_EQ(gSoundCommands.pageVoiceName, "");
  S(1) = 1;
  // Once S1 is set, CV plays and also records the page's voice name.
  CommandCV("V1", false);
  EXPECT_EQ(IsVoicePlaying(), 1);
  EXPECT_EQ(gSoundCommands.pageVoiceName, "V1");

  struct Case {
    int which;
    bool voice, effect, skipping;
    int yield, waitKind;
  };
  // which 1 waits on the voice (kind 3), 2 on the effect (kind 4) and 0 on either (kind 5). If the
  // awaited sound is not playing, UNTIL yields once without a wait; while skipping it returns 0.
  const Case cases[] = {
      {1, false, false, false, 1, 0},  // nothing plays: yields once, no wait
      {1, true, false, false, 1, 3},  {1, false, true, false, 1, 0},
      {2, false, true, false, 1, 4},  {2, true, false, false, 1, 0},
      {0, true, false, false, 1, 5},  {0, false, true, false, 1, 5},
      {0, false, false, false, 1, 0}, {0, true, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.which << c.voice << c.effect << c.skipping);
    StopVoice();
    StopEffect();
    if (c.voice) PlayVoice("V1");
    if (c.effect) PlayEffect("E1");
    gGamemain.waitKind = 0;
    EXPECT_EQ(CommandUNTIL(c.which, c.skipping), c.yield);
    EXPECT_EQ(gGamemain.waitKind, c.waitKind);
  }
  // The voice (441 frames) ends before the effect (882 frames).
  std::vector<int16_t> out(2 * 500);
  // 500 frames pass the voice's 441 but not the effect's 882.
  kit::MixAudio(out.data(), 500);
  EXPECT_EQ(IsVoicePlaying(), 0);
  EXPECT_EQ(IsEffectPlaying(), 1);
}

TEST_F(SoundChannels, LoopMusicAndBackgroundVoiceCommands) {
  File("tv_se/RAIN.ogg", 1000);
  File("tv_se/E1.ogg", 1000);
  File("tv_cv/BG.ogg", 1000);
  InitSound();
  CommandSELOOP("RAIN", 2);
  EXPECT_GE(gSound.loops[2].handle, 0);
  CommandSELOOP("0", 2);  // "0" is the empty name
  EXPECT_EQ(gSound.loops[2].handle, -1);
  CommandLPSEFI("RAIN", 1000, 4);
  // 1000 / 60 = 16 steps.
  EXPECT_EQ(gSound.loops[4].fadeStep, 65536 / 16);
  CommandLPSEFO(500, 4);
  EXPECT_EQ(gSound.loops[4].fadeLevel, 0);  // it had not risen yet: silent at once
  CommandSE("E1");
  CommandSELOOP("RAIN", 5);
  // SEOFF(0) stops the one-shot effect and every loop channel.
  CommandSEOFF(0);
  for (const LoopEffectChannel& ch : gSound.loops) EXPECT_EQ(ch.handle, -1);
  EXPECT_EQ(gSound.effect, -1);

  CommandBGCV("BG");
  EXPECT_EQ(gSound.backgroundVoiceName, "BG");
  EXPECT_GE(gSound.backgroundVoice, 0);
  // "off" works in lower case too.
  CommandBGCV("off");
  EXPECT_EQ(gSound.backgroundVoiceName, "");
  EXPECT_EQ(gSound.backgroundVoice, -1);

  CommandMUSIC(3);
  EXPECT_EQ(S(851), 3);
  EXPECT_EQ(S(808), 3);  // asked for, even though no file answers
  CommandMUSIC(-50);
  // A negative number stops the music and clears S808.
  EXPECT_EQ(S(808), 0);
}

}  // namespace
