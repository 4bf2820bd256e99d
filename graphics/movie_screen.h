// The full-screen movie of the ANIM command and the engine's side of movie
// opening: the movie state that the composition advances once per frame,
// the movie's sound level, and the command itself.
#pragma once

#include <string>

#include "interpreter/step.h"

// S28: while 1, no click or key ends a movie.
constexpr int kMovieLockRegister = 28;

struct MovieScreenState {
  int movieState = 0;      // 0 none; 1 waiting to open; 2 waiting to play; 3 playing; 4..6 closing
  int movieCounter = 0;    // frames left in a waiting state
  std::string movieName;   // Shift-JIS, as the script gave it
  int movie = -1;          // kit movie image
  int movieVolume = 0;     // 0..10000, set whenever a movie is opened
};
extern MovieScreenState gMovieScreen;

// MovieVolume from the configuration volumes G90 and G93.
int ComputeMovieVolume();

// The kit opener that start-up installs for OpenMovieImage (archive/file.h):
// opens the file as a kit movie image and computes MovieVolume. A movie that
// cannot be opened is named on stderr; -1.
int OpenKitMovie(const std::string& path);

// What AdvanceFullScreenMovie leaves the composition to do.
enum MovieScreenResult {
  kNoMovie = 0,        // compose the frame as usual
  kMovieDrawn = 1,     // the movie covers the game screen: only the letterbox bars follow
  kMovieEndsFrame = 2, // a waiting state: the frame stays as cleared
};
// One step of the movie state per composed frame, drawing the movie over the
// game screen at (originX, originY). Call right after clearing the target.
MovieScreenResult AdvanceFullScreenMovie(int originX, int originY);

// ANIM: stops voice and effect and plays the movie by ANIM_TYPE. 1 when the
// step must yield (the caller sets StopAfterStep), 0 when G52 skips movies.
int CommandANIM(const std::string& name);
// The ANIM command.
HandlerResult AnimCommand(Step& w);

void ResetMovieScreen();
