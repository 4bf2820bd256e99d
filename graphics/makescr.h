// Makescr: composes one frame into the back buffer from the layers, in
// their fixed order, with the screen shake, the running transition and the
// letterbox bars. Units of other folders drawn in the middle of the order
// (message window and text, choices, system screens) are reached through
// hooks installed at start-up.
#pragma once

#include <cstdint>

struct ComposeHooks {
  // The message window in two halves around the face: window picture and
  // text, then face frame, window overlay, name plate, parts, click wait.
  void (*windowBack)(int windowOpacity, int textOpacity) = nullptr;
  void (*windowFront)(int windowOpacity, int textOpacity) = nullptr;
  // After the window at full opacity, whether the window shows or not.
  void (*clickWait)() = nullptr;
  void (*choices)() = nullptr;
  void (*gameStateScreen)(int gameState) = nullptr;   // 3, 4, 5, 7, 9
  void (*systemScreen)(int systemScreen) = nullptr;   // 2, 4, 5, 6, 7
  void (*dialogAndMenu)() = nullptr;
  // CaptureThumbnail's share of other units, each pasting into the soft
  // image it is given: window and speaker name, choices, the click map's
  // base picture, the title-specific screen.
  void (*thumbnailWindow)(int soft) = nullptr;
  void (*thumbnailChoices)(int soft) = nullptr;
  void (*thumbnailClickMap)(int soft) = nullptr;
  void (*thumbnailTitleScreen)(int soft) = nullptr;
};

struct MakescrState {
  int shakeKind = 0;       // 0 none, 1 horizontal, 2 vertical, 3 both, 4 background only
  int shakeAmplitude = 0;
  int shakeCount = 0, shakeTotal = 0, shakePhase = 0;
  int shakeX = 0, shakeY = 0, shakeBgX = 0, shakeBgY = 0;
  int screenOriginX = 0, screenOriginY = 0;  // the game screen inside the back buffer
  int letterboxBars = 0;   // bit 0 left and right, bit 1 top and bottom
  int menuOpen = 0;        // the engine-drawn system menu hides the top bar
  int windowFadeValue = 0, windowFadeStep = 0, windowFadeSteps = 0, windowFadeTarget = 0;
  int thumbnailSource = -1;  // W x H soft image made by CaptureThumbnail
  int64_t composed = 0, composeUs = 0;  // compositions so far and their time (microseconds)
  ComposeHooks hooks;
};
extern MakescrState gMakescr;

void ComposeScreen();
// The background and the sprites alone, for screens that show them under
// their own interface (the character viewer).
void DrawBackgroundAndSprites();
// The background alone, and one sprite slot moved by (dx, dy): for the
// character viewer, which draws its figures in an order and at places of
// its own.
void DrawBackgroundAlone();
void DrawSpriteMoved(int slot, int dx, int dy);
// The screen objects of one layer (1 to 3) at their places; a click map of
// type 0 or 2 draws layers 1 and 2 around its highlights.
void DrawObjectLayer(int layer);
// SHAKE: kindByte + 1 becomes the kind; amplitude 0 means 10, duration 0
// means 80 ms; steps are duration / 10 (halved again while skipping), at
// least 2 when that comes out 0. EffectBusy becomes 1.
void StartShake(int kindByte, int amplitude, int durationMs);
// The per-frame shake offsets (the composition's first step), exposed so
// that the sequence can be checked without drawing.
void AdvanceShake();
// The scene composed again on the CPU from the layers' soft images into
// ThumbnailSource, for the save file: no text, no layer-3 objects, no
// manga symbols, shake, transition, zoom or movie.
void CaptureThumbnail();
void ResetMakescr();

// True while the picture side holds the script: a DEVOTE manga symbol runs,
// the full-screen movie of ANIM plays, or the message window is opening or
// closing.
bool PicturesHoldScript();
