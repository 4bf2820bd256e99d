// Sound output on SDL audio. Runs where a display is reachable and the
// audio driver is named (the Xvfb run names SDL's dummy driver, which
// consumes samples on its own thread like a real device).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/sound.h"
#include "sound_test_util.h"

namespace {

TEST(KitSdlSound, TheDeviceMixesOnItsOwnThread) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "no named test audio driver";
  kit::ResetKit();
  kit::ResetSound();
  kit::KitOptions options;
  options.backend = kit::BackendKind::Sdl;
  kit::ConfigureKit(options);
  kit::SetScreenMode(160, 120, 32, 60);
  ASSERT_EQ(kit::StartKit(), 0);
  ASSERT_EQ(kit::OpenSoundOutput(), 0);
  const auto wav = soundtest::MakeWav(soundtest::Tone(4410, 2, 44100, 440, 8000), 2, 44100, 16);
  const int h = kit::LoadSoundFromMemory(wav.data(), wav.size());
  ASSERT_GE(h, 0);
  ASSERT_EQ(kit::PlaySoundHandle(h, kit::kPlayBack), 0);
  // Presents do not drive the mixer here; the device does.
  kit::FlipScreen();
  for (int waited = 0; waited < 3000 && kit::IsSoundPlaying(h) == 1; waited += 10) SDL_Delay(10);
  EXPECT_EQ(kit::IsSoundPlaying(h), 0);
  EXPECT_GE(kit::MixedFrames(), 4410);
  kit::ResetSound();
  EXPECT_FALSE(kit::SoundOutputOpen());
  kit::ResetKit();
}

}  // namespace
