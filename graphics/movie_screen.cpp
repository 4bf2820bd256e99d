/*
 * Plays a full-screen movie in one of two ways chosen by gGlobal.animType. With type 0,
 * CommandANIM only arms a state machine that AdvanceFullScreenMovie steps once per frame: open,
 * play, wait for the end, pause, delete, then clean up, with frame counts scaled by
 * gGlobal.animSafe. With type 1, the movie plays blocking inside CommandANIM. Both paths clear the
 * movie lock register when they finish.
 */
#include "graphics/movie_screen.h"

#include <cstdio>

#include "archive/file.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/movie.h"
#include "platform/text_codec.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"

MovieScreenState gMovieScreen;

int ComputeMovieVolume() {
  // Example: G(90) = 64 and G(93) = 64 give 2, so the volume is 6520. A product below 2048 gives
  // 0, which stays 0 instead of being mapped.
  const int v = G(90) * G(93) / 2048;
  return v != 0 ? v * 120 + 6280 : 0;
}

int OpenKitMovie(const std::string& path) {
  std::string error;
  // The volume is recomputed on every open, so changes to G(90) or G(93) reach the next movie.
  const int movie = kit::LoadMovieImage(path, &error);
  gMovieScreen.movieVolume = ComputeMovieVolume();
  // The path is the on-disk one, already UTF-8.
  if (movie < 0) std::fprintf(stderr, "tavo: %s\n", error.c_str());
  return movie;
}

MovieScreenResult AdvanceFullScreenMovie(int originX, int originY) {
  MovieScreenState& s = gMovieScreen;
  if (s.movieState == 0) return kNoMovie;
  const int safe = gGlobal.animSafe;
  switch (s.movieState) {
    case 1:
      // Waits the 3 * animSafe frames set by CommandANIM before opening. If the open fails, the
      // machine goes back to idle and the draw step skips the -1 handle.
      if (--s.movieCounter >= 0) return kMovieEndsFrame;
      s.movie = OpenMovieImage(s.movieName);
      if (s.movie < 0) {
        s.movie = -1;
        s.movieState = 0;
        break;
      }
      kit::SetMovieVolume(s.movieVolume, s.movie);
      s.movieCounter = safe * 5;
      s.movieState = 2;
      return kMovieEndsFrame;
    case 2:
      if (--s.movieCounter >= 0) return kMovieEndsFrame;
      kit::PlayMovieImage(s.movie, 1, 0);
      s.movieState = 3;
      break;
    case 3:
      // Leaves state 3 as soon as the kit reports any state other than 1.
      if (kit::MovieImageState(s.movie) != 1) s.movieState = 4;
      break;
    case 4:
      kit::PauseMovieImage(s.movie, 0);
      s.movieState = 5;
      // Pauses first, then deletes the movie after 3 * animSafe frames, and removes extracted
      // media 5 * animSafe frames after that.
      s.movieCounter = safe * 3;
      break;
    case 5:
      if (--s.movieCounter < 0) {
        kit::DeleteImage(s.movie);
        s.movie = -1;
        s.movieState = 6;
        s.movieCounter = safe * 5;
      }
      break;
    case 6:
      if (--s.movieCounter < 0) {
        DeleteExtractedMedia();
        s.movieState = 0;
        S(kMovieLockRegister) = 0;
      }
      break;
    default:
      s.movieState = 0;  // not a state of ours: nothing to close
      return kNoMovie;
  }
  // Drawn over the game screen where it sits in the back buffer, so that
  // letterbox bars frame it rather than cut it.
  if (s.movie >= 0) {
    kit::DrawImageStretched(originX, originY, originX + gGlobal.screenWidth, originY + gGlobal.screenHeight, s.movie, 0);
  }
  return kMovieDrawn;
}

int CommandANIM(const std::string& name) {
  StopVoice();
  StopEffect();
  // When G(52) is set, returns 0 so the script goes on without yielding; voice and effect are
  // already stopped.
  if (G(52) != 0) return 0;
  int32_t& lock = S(kMovieLockRegister);
  if (gGlobal.animType == 0) {
    gMovieScreen.movieName = name;
    gMovieScreen.movieState = 1;
    gMovieScreen.movieCounter = 3 * gGlobal.animSafe;
  } else if (gGlobal.animType == 1 && !name.empty()) {
    // MovieFilePath applies the same name rules as OpenMovieImage.
    const std::string path = MovieFilePath(name);
    std::string error;
    if (path.empty()) {
      std::fprintf(stderr, "tavo: no movie %s in the movie archive\n", kit::SjisToUtf8(name).c_str());
    } else if (kit::PlayMovieBlocking(path, 1.0, lock == 1 ? 1 : 0, &error) != 0) {
      std::fprintf(stderr, "tavo: %s\n", error.c_str());
    }
    lock = 0;
  }
  return 1;
}

void ResetMovieScreen() {
  if (gMovieScreen.movie >= 0) kit::DeleteImage(gMovieScreen.movie);
  gMovieScreen = MovieScreenState{};
}

HandlerResult AnimCommand(Step& w) {
  // The operand is a 16-bit index into the script's strings. A return of 1 from CommandANIM makes
  // the interpreter stop after this step.
  if (CommandANIM(w.Text(w.U16())) == 0) return kContinue;
  gGamemain.stopAfterStep = 1;
  return kYield;
}
