// Sound files on arbitrary bytes: loaded (Ogg, WAV or MP3 by content),
// played looping from a loop start and mixed for a while.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int h = kit::LoadSoundFromMemory(data, size);
  if (h < 0) return 0;
  kit::SetSoundLoopStartFrame(size % 4096, h);
  kit::PlaySoundHandle(h, kit::kPlayLoop);
  std::vector<int16_t> out(2 * 4096);
  for (int i = 0; i < 4; ++i) kit::MixAudio(out.data(), 4096);
  kit::DeleteSound(h);
  return 0;
}
