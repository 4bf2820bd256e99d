// The kit's movies: a movie file (anything libavformat reads; MPEG-1 and
// MPEG-2 program streams are what games ship) opened as a kit image whose
// pixels the kit replaces as the movie plays, with the movie's sound fed to
// the mixer; and blocking full-screen playback with its own present loop.
//
// A movie image is an ordinary kit image: DrawImage and GetImageSize work
// on it, and DeleteImage (or DeleteAllImages) closes the movie.
//
// Timing follows the kit clock. The pixels are brought up to date when a
// movie starts, pauses or seeks and after every FlipScreen, so a frame drawn
// k presents after PlayMovieImage shows the movie at k/60 s in a headless run
// (wall-clock time in a window); the movie's sound for that frame is mixed by
// the same present.
//
// Results: 0 success, -1 failure or a bad handle.
#pragma once

#include <string>

namespace kit {

// Opens a movie file (an on-disk path) and shows its first frame. -1 when the
// file is missing, not a movie, or yields no picture; *error then says why.
int LoadMovieImage(const std::string& path, std::string* error = nullptr);
int IsMovieImage(int image);                 // 1 for an open movie image, else 0

// playType kPlayLoop (3, platform/sound.h) repeats from the start at the end;
// anything else plays once and stops on the last frame. A movie that has
// ended starts again from the beginning.
int PlayMovieImage(int movie, int playType = 1, int unused = 0);
int PauseMovieImage(int movie, int unused = 0);
// Pauses and goes back to the start.
int StopMovieImage(int movie);
// Shows the frame at `milliseconds` from the start; a playing movie plays on
// from there.
int SeekMovieImage(int movie, int milliseconds);
int TellMovieImage(int movie);               // position in milliseconds, -1 bad handle
int MovieLengthMs(int movie);                // as the container tells, -1 unknown or bad handle
// 1 while playing, 0 when paused, stopped or ended, -1 bad handle.
int MovieImageState(int movie);
// 0..10000: 10000 full, each step below it 1/100 dB quieter, 0 silent.
int SetMovieVolume(int volume, int movie);

// Plays a movie file at once in its own loop of frames: the back buffer is
// cleared black and the movie drawn `scale` times its size in the middle,
// then presented, until the movie ends, the window closes or (unless
// noCancel) a mouse button or key is newly pressed. Sound at full volume.
// 0 when it played, -1 when it could not be opened (*error says why).
int PlayMovieBlocking(const std::string& path, double scale, int noCancel, std::string* error = nullptr);

}  // namespace kit
