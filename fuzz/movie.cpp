// Movie files on arbitrary bytes: opened as a movie image, played looping
// on the headless clock, sought and played on. Seeds: tests/e2e/tools/
// movietool make [--mpeg2] [--silent] writes small valid movies.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/kit.h"
#include "platform/movie.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    kit::ConfigureKit(options);
    kit::SetScreenMode(64, 48, 32, 60);
    return kit::StartKit() == 0;
  }();
  if (!started) return 0;
  // libavformat reads files; the bytes go through one.
  static const std::string path = "/tmp/tavo-fuzz-movie-" + std::to_string(getpid()) + ".mpg";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int movie = kit::LoadMovieImage(path);
  if (movie >= 0) {
    kit::SetMovieVolume(static_cast<int>(size % 10001), movie);
    kit::PlayMovieImage(movie, kit::kPlayLoop);
    for (int i = 0; i < 30; ++i) kit::FlipScreen();
    kit::SeekMovieImage(movie, static_cast<int>(size % 3000));
    for (int i = 0; i < 10; ++i) kit::FlipScreen();
    kit::DeleteImage(movie);
  }
  std::remove(path.c_str());
  return 0;
}
