// Composition order, shake, letterbox bars, sprites, objects and faces.
#include "tests/unit/graphics_test_util.h"
#include "interpreter/script.h"

namespace {

using MakescrTest = GraphicsTest;

// Kind 0 with amplitude 10 runs for 24 frames. Each step is held for three frames, and the steps
// alternate in sign while they shrink. effectBusy is 1 while the shake runs and 0 once it ends.
TEST_F(MakescrTest, HorizontalShakeSequence) {
  StartShake(0, 10, 80);
  EXPECT_EQ(gGamemain.effectBusy, 1);
  std::vector<int> offsets;
  for (int frame = 0; frame < 24; ++frame) {
    AdvanceShake();
    offsets.push_back(gMakescr.shakeX);
  }
  const int steps[8] = {10, -8, 7, -6, 5, -3, 2, -1};
  for (int frame = 0; frame < 24; ++frame) EXPECT_EQ(offsets[frame], steps[frame / 3]) << "frame " << frame;
  EXPECT_EQ(gMakescr.shakeKind, 0);
  EXPECT_EQ(gGamemain.effectBusy, 0);
  AdvanceShake();
  // Once the shake has ended, a further step leaves the offset at 0.
  EXPECT_EQ(gMakescr.shakeX, 0);
}

TEST_F(MakescrTest, ShakeDurations) {
  struct Case {
    int durationMs, skip, steps;
  };
  // 300 ms gives 30 steps, and the skip switch halves that to 15. 0 ms still gives 8 steps.
  const Case cases[] = {{300, 0, 30}, {300, 1, 15}, {15, 0, 1}, {5, 0, 2}, {0, 0, 8}};
  for (const Case& c : cases) {
    gGamemain.skipMode = c.skip;  // the skip switch
    StartShake(1, 0, c.durationMs);
    EXPECT_EQ(gMakescr.shakeTotal, c.steps) << c.durationMs;
    EXPECT_EQ(gMakescr.shakeCount, c.steps);
    EXPECT_EQ(gMakescr.shakeKind, 2);
    // An amplitude argument of 0 still records an amplitude of 10.
    EXPECT_EQ(gMakescr.shakeAmplitude, 10);
  }
}

// Kind 3 shifts only the background. The object's red pixel stays at (0, 0) on every frame, while
// the blue background moves away from a corner or from (0, 1) at least once.
TEST_F(MakescrTest, BackgroundShakeMovesOnlyTheBackground) {
  Picture("BG", kW, kH, 0xFF0000FF);
  Picture("OBJ", kW, kH, 0x00000000);
  FakePictures()["OBJ"].pixels[0] = 0xFFFF0000;  // one opaque pixel at its top left
  SetBackground("BG", -1);
  SetObject(0, "obj", 0, 0);
  StartShake(3, 10, 800);
  bool moved = false;
  for (int frame = 0; frame < 10; ++frame) {
    ComposeScreen();
    EXPECT_EQ(Screen(0, 0), 0xFFFF0000u);  // the object stays
    moved = moved || Screen(kW - 1, kH - 1) != 0xFF0000FFu || Screen(0, 1) != 0xFF0000FFu;
  }
  EXPECT_TRUE(moved);
}

TEST_F(MakescrTest, LetterboxBars) {
  // The back buffer is 16 pixels wider and 8 taller than the game area. With the origin at (8, 4),
  // the game area spans x 8..kW+7 and y 4..kH+3, and everything outside it is painted black.
  kit::SetScreenMode(kW + 16, kH + 8, 32, 60);
  gMakescr.screenOriginX = 8;
  gMakescr.screenOriginY = 4;
  gMakescr.letterboxBars = 3;
  Picture("BIG", kW + 16, kH + 8, 0xFFFFFFFF);
  SetObject(0, "BIG", -8, -4);  // covers the whole back buffer, bars included
  ComposeScreen();
  EXPECT_EQ(Screen(7, 20), 0xFF000000u);
  EXPECT_EQ(Screen(8, 20), 0xFFFFFFFFu);
  EXPECT_EQ(Screen(kW + 8, 20), 0xFF000000u);
  EXPECT_EQ(Screen(20, 3), 0xFF000000u);
  EXPECT_EQ(Screen(20, kH + 4), 0xFF000000u);
  // With the menu open, the top bar is left out but the bottom bar is still drawn.
  gMakescr.menuOpen = 1;
  ComposeScreen();
  EXPECT_EQ(Screen(20, 3), 0xFFFFFFFFu);  // no top bar under the open menu
  EXPECT_EQ(Screen(20, kH + 4), 0xFF000000u);
}

// Four rule-mode sprites on the same spot, each its own colour: the pixel
// shows the slot drawn last.
TEST_F(MakescrTest, RuleSpriteDrawOrder) {
  const uint32_t colours[4] = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040};
  for (int i = 0; i < 4; ++i) {
    Picture("C" + std::to_string(i), 8, 8, colours[i]);
    gGraph.spriteNames[i] = "C" + std::to_string(i);
  }
  gGraph.spriteCount = 4;
  for (int i = 0; i < 4; ++i) {
    S(70 + 6 + i) = 20;  // x presets of four sprites: S76..S79
    S(170 + i) = 255;
  }
  ShowSprites(-1);
  ASSERT_EQ(gGraph.sprites[3].imageCount, 1);
  // x is the preset minus half the width: 20 - 8 / 2 = 16. y puts the 8-pixel-tall picture on the
  // bottom edge.
  EXPECT_EQ(gGraph.sprites[0].x, 16);
  EXPECT_EQ(gGraph.sprites[0].y, kH - 8);
  struct Case {
    int mode;
    uint32_t top;
  };
  // Each mode of S(50) gives a different draw order. The expected colour is that of the slot drawn
  // last.
  for (const Case& c : {Case{0, colours[2]}, Case{1, colours[1]}, Case{3, colours[0]}, Case{4, colours[3]},
                        Case{7, colours[3]}}) {
    S(50) = c.mode;
    ComposeScreen();
    EXPECT_EQ(Screen(20, kH - 1), c.top) << "mode " << c.mode;
  }
}

TEST_F(MakescrTest, RuleSpriteWithPartsAndMovement) {
  Picture("BODY", 10, 20, 0xFF101010);
  Picture("EYES", 2, 2, 0xFF202020);
  Rule(0, "#GIRL", {"body,0,-4", "eyes,3,5"});
  gGraph.spriteNames[0] = "#girl";
  gGraph.spriteCount = 1;
  S(70) = 30;  // x preset of one sprite
  S(55) = 2;   // y preset: added for "#" names
  S(170) = 255;
  ShowSprites(-1);
  const SpriteSlot& s = gGraph.sprites[0];
  ASSERT_EQ(s.imageCount, 2);
  // x = 30 - 10 / 2 = 25. y adds S(55) to the bottom-aligned top of the 20-pixel body, whose own
  // offset is -4.
  EXPECT_EQ(s.x, 25);
  EXPECT_EQ(s.y, 2 + kH - 4 - 20);
  ComposeScreen();
  // The eyes sit at (3, 5) from the sprite origin.
  EXPECT_EQ(Screen(25 + 3, s.y + 5), 0xFF202020u);
  EXPECT_EQ(Screen(25, s.y), 0xFF101010u);

  // OUT_SPR ends invisible at its target offset; IN_SPR of 0 ms is at once.
  AnimateSprite(1, 0, 160, 40, 0);
  EXPECT_EQ(S(95), 0);
  EXPECT_EQ(S(100), 40 << 8);
  AnimateSprite(0, 0, 0, 40, 0);
  EXPECT_EQ(S(95), 255 << 8);
  EXPECT_EQ(S(100), 0);
}

TEST_F(MakescrTest, PlacementZoomDoublesAroundTheCentre) {
  Picture("MAN", 4, 4, 0xFF00FF00);
  gGlobal.config.spriteAlignMode = 1;  // top
  // With top alignment, x 20 is the centre of the 4-pixel-wide picture, so it covers x 18..21 from
  // y 10 down. Placement sets spriteCount to -1.
  PlaceCharacter(2, "man", 20, 10);
  EXPECT_EQ(gGraph.spriteCount, -1);
  ComposeScreen();
  EXPECT_EQ(Screen(18, 10), 0xFF00FF00u);
  EXPECT_EQ(Screen(17, 10), 0xFF000000u);
  SetSpriteZoom(2, 200);  // 8 x 8 around the centre (20, 12)
  ComposeScreen();
  EXPECT_EQ(Screen(16, 8), 0xFF00FF00u);
  EXPECT_EQ(Screen(23, 15), 0xFF00FF00u);
  EXPECT_EQ(Screen(24, 15), 0xFF000000u);
  // With 255, the placed character is gone and spriteCount returns to 0.
  RemoveCharacter(255);
  EXPECT_EQ(gGraph.spriteCount, 0);
  ComposeScreen();
  EXPECT_EQ(Screen(18, 10), 0xFF000000u);
}

TEST_F(MakescrTest, ObjectLayersAndOverlayDepth) {
  Picture("SPR", 8, 8, 0xFF0000AA);
  Picture("OBJ", 8, 8, 0xFF0000BB);
  Picture("OVR", kW, kH, 0xFF0000CC);
  gGlobal.config.spriteAlignMode = 1;
  PlaceCharacter(0, "spr", 4, 0);  // covers x 0..7, y 0..7
  SetObject(0, "obj", 0, 0);
  S(14) = 1;  // the window is shown: layer 3 and depth 2 come after it
  struct Case {
    int layer, overlayDepth;
    uint32_t want;
  };
  // Each expected colour is whichever of the sprite (AA), object (BB) or overlay (CC) is topmost
  // at (2, 2) for that layer and overlay depth. Depth -1 turns the overlay off.
  const Case cases[] = {
      {1, -1, 0xFF0000AA}, {2, -1, 0xFF0000BB}, {3, -1, 0xFF0000BB},
      {2, 1, 0xFF0000BB},  {1, 0, 0xFF0000CC},  {3, 0, 0xFF0000BB}, {3, 2, 0xFF0000CC},
  };
  for (const Case& c : cases) {
    S(200) = c.layer;
    S(18) = c.overlayDepth;
    SetOverlay(c.overlayDepth >= 0 ? "OVR" : "OFF", -1);
    ComposeScreen();
    EXPECT_EQ(Screen(2, 2), c.want) << "layer " << c.layer << " depth " << c.overlayDepth;
  }
  // Deleting with 255 clears object 0's first field at S(200).
  DeleteObject(255);
  EXPECT_EQ(S(200), 0);
}

TEST_F(MakescrTest, ObjectFieldsAndMovement) {
  Picture("OBJ", 2, 2, 0xFFFFFFFF);
  SetObject(3, "obj", 5, 6);
  // Object n's fields start at S(200 + 8 * n), so object 3 starts at S(224). SetObject writes 2
  // there, x and y next, then 255.
  EXPECT_EQ(S(224), 2);
  EXPECT_EQ(S(225), 5);
  EXPECT_EQ(S(227), 255);
  const int values[3] = {7, 8, 100};
  // The three values are written from S(225) onward: x, y, then the field that held 255.
  SetObjectFields(3, values, 3);
  EXPECT_EQ(S(225), 7);
  EXPECT_EQ(S(227), 100);
  // The move ends at (20, 30) with the fourth field at 0.
  AnimateObject(1, 3, 64, 20, 30);
  EXPECT_EQ(S(225), 20);
  EXPECT_EQ(S(226), 30);
  EXPECT_EQ(S(227), 0);
}

}  // namespace

namespace {

// When every part slot has age 39, the lookup fails with -1 and writes a report.
TEST_F(MakescrTest, FullPartCacheReportsADesignFault) {
  Picture("NEW", 1, 1, 0xFFFFFFFF);
  for (int i = 0; i < kPartCacheEntries; ++i) {
    gGraph.parts[i].name = "P" + std::to_string(i);
    gGraph.parts[i].age = 39;
  }
  EXPECT_EQ(LookupPart("new"), -1);
  EXPECT_EQ(gGraph.lastReport, "\x83\x47\x83\x93\x83\x57\x83\x93\x82\xCC\x90\xDD\x8C\x76\x83\x7E\x83\x58");
  // Once one has aged out the part finds a place.
  gGraph.parts[7].age = 1;
  // A slot with a lower age is reused for the new part, and the part's age is set back to 39.
  EXPECT_EQ(LookupPart("new"), 7);
  EXPECT_EQ(gGraph.parts[7].age, 39);
}

TEST_F(MakescrTest, FaceByRuleIsPlacedAgainstTheWindow) {
  Picture("FACE", 8, 8, 0xFF0000EE);
  Picture("MOUTH", 2, 2, 0xFF0000DD);
  Rule(0, "#F", {"face,4,0", "mouth,2,3"});
  GameConfig& c = gGlobal.config;
  c.windowY = 30;
  c.windowHeight = 18;
  c.faceAnchorModeX = 1;  // centred on the anchor
  c.faceAnchorDx = 10;
  c.faceAnchorDy = -2;
  c.faceNarrowsText = 1;
  c.textAreaWidth = 100;
  c.charPitch = 10;
  // With faceNarrowsText set, the text line shrinks to 8 characters.
  SetFace("#f", -1);
  const FaceLayer& f = gGraph.face;
  EXPECT_EQ(f.shown, 2);
  EXPECT_EQ(f.faceX, 10);  // 10 + 4 - 8 / 2
  EXPECT_EQ(f.faceY, 38);  // 30 + 18 - 2 + 0 - 8
  EXPECT_EQ(gGraph.textLineChars, 8);
  S(14) = 1;
  ComposeScreen();
  EXPECT_EQ(Screen(10, 38), 0xFF0000EEu);
  // The mouth lands at the face origin plus (2, 3), which is (12, 41).
  EXPECT_EQ(Screen(12, 41), 0xFF0000DDu);
  S(14) = 0;
  ComposeScreen();
  EXPECT_EQ(Screen(10, 38), 0xFF000000u);  // no window, no face
  SetFace("", -1);
  EXPECT_EQ(gGraph.face.shown, 0);
}

}  // namespace

namespace {

// Reads the thumbnail source with a row width of 64.
uint32_t Thumb(int x, int y) { return kit::SoftImagePixels(gMakescr.thumbnailSource)[y * 64 + x]; }

TEST_F(MakescrTest, ThumbnailOfABlackScene) {
  SetBackground("S000", -1);
  CaptureThumbnail();
  const uint32_t* p = kit::SoftImagePixels(gMakescr.thumbnailSource);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::all_of(p, p + kW * kH, [](uint32_t v) { return v == 0xFF000000u; }));
  // A colour whose first character is a letter is still a colour here.
  SetBackground("SF0F", -1);
  CaptureThumbnail();
  EXPECT_EQ(Thumb(0, 0), 0xFFF000F0u);
}

TEST_F(MakescrTest, ThumbnailOfAComposedScene) {
  Picture("BASE", kW, kH, 0xFF0000FF);
  Picture("PART", 2, 2, 0xFF00FF00);
  Picture("OBJ", 2, 2, 0xFFFFFFFF);
  Picture("BODY", 10, 20, 0xFF101010);
  Rule(1, "#ROOM", {"base", "part,5,6"});
  Rule(0, "#GIRL", {"body"});
  SetBackground("#ROOM", -1);
  SetObject(0, "obj", 20, 20);
  S(200) = 1;
  SetObject(1, "obj", 22, 20);
  S(208) = 3;  // layer 3 is not captured
  gGraph.spriteNames[0] = "#GIRL";
  gGraph.spriteCount = 1;
  S(70) = 40;
  S(170) = 255;
  ShowSprites(-1);
  AnimateSprite(1, 0, 160, 10, 0);  // moved away and faded out on screen
  CaptureThumbnail();
  // Parts, objects and sprites go through the alpha paste, which lowers each level by one (0xFF to
  // 0xFE, 0x10 to 0x0F). The base at (0, 0) keeps 0xFF. Object 1 is on layer 3, so (22, 20) shows
  // the background.
  EXPECT_EQ(Thumb(0, 0), 0xFF0000FFu);
  EXPECT_EQ(Thumb(5, 6), 0xFF00FE00u);
  EXPECT_EQ(Thumb(20, 20), 0xFFFEFEFEu);
  EXPECT_EQ(Thumb(22, 20), 0xFF0000FFu);
  EXPECT_EQ(Thumb(35, kH - 1), 0xFF0F0F0Fu);  // at rest, opaque: x 40 - 5
}

}  // namespace
