// Mmx: transitions between screens and the pixel routines that work on
// soft images (alpha paste, copies, fills, greyscale).
#pragma once

#include <cstdint>
#include <string>

struct TransitionState {
  int kind = 0;          // 0 none; 1..24 numbered; 126 rule fade (MFADE); 127 timed cross-fade
  int progress = 0;      // 255 down (fades, dissolves), 0 up (wipes, iris), or ms left (126, 127)
  int total = 0;         // starting ms of 126 and 127
  int capture = -1;      // kit image holding the old screen
  int ruleSoft = -1;     // set by MASK or MFADE
  int ruleImage = -1;
  int patternSoft = -1;  // built for the pattern kinds and MAKE_MASK
  int patternImage = -1;
};
extern TransitionState gTransition;

// Called by the layer commands after their change (and by UPDATE, BG_ANIM).
void BeginTransition(int kind);
// MFADE: the old screen dissolves through the picture ruleName over durationMs.
void BeginRuleFade(int durationMs, const std::string& ruleName);
// Builds PatternSoft (a palette image of the screen's size) for pattern 0..9.
void MakeMaskPattern(int pattern);
// Once per frame from ComposeScreen, after the scene and the system screens.
void DrawTransition();
// Ends the running transition (also what a click does, with S19 set by the caller).
void EndTransition();
// Runs frames until EffectBusy is 0.
void WaitForTransition();
// SCROLL: shows the picture moving toward one of its edges; blocking.
void ScrollBackground(const std::string& name, int direction, int speed);
void ResetTransition();

// ---- Pixel routines on 32-bit soft images ---------------------------------
// a, s, d: source alpha, source channel, destination channel. The pastes
// write d = ((255 - a) * d + s * a) >> 8 to blue, green and red and leave
// the destination's alpha; an opaque white paste therefore gives 254, and a
// clear source pixel leaves the destination as it was.
// All of them clip to the destination (and the source rectangle to the
// source). -1 for a bad handle.
int PasteWithAlpha(int dst, int x, int y, int src);
int PasteWithAlphaRect(int dst, int x, int y, int src, int srcX, int srcY, int width, int height);
int PasteWithAlphaClipped(int dst, int x, int y, int src);
// Blue, green and red become (b + g + r) / 3 of the source pixel; no blending.
int PasteGrey(int dst, int x, int y, int src);
// A new opaque soft image with a raw copy of src, or -1.
int CopyToOpaqueImage(int src);
int CopyImageAt(int dst, int x, int y, int src);
int CopyImageRect(int dst, int x, int y, int src, int srcLeft, int srcTop, int srcRight, int srcBottom);
// The rectangle between the corners (in any order), right and bottom
// exclusive, clipped to the image.
int FillRect(int dst, int x1, int y1, int x2, int y2, uint32_t colour);
int FrameRect(int dst, int x1, int y1, int x2, int y2, uint32_t colour);
