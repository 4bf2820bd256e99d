// A small game screen and a picture source fed from memory, for the
// graphics units' tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "shell/main.h"

// One picture held in memory: pixels is row-major and holds width*height values, which is how
// Picture fills it.
struct FakePicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The static lives inside an inline function, so every test file that includes this header shares
// one map; SetUp clears it before each test.
inline std::map<std::string, FakePicture>& FakePictures() {
  static std::map<std::string, FakePicture> pictures;
  return pictures;
}
// Keys are the list number in decimal followed by the name, so list 3 and name "A" give "3A"; Rule
// and FakeRuleLines build the key the same way.
inline std::map<std::string, std::vector<std::string>>& FakeRules() {
  static std::map<std::string, std::vector<std::string>> rules;
  return rules;
}
// Counts only loads that found a picture, so a test can see how many times the graphics code asked
// for one.
inline int& FakeLoads() {
  static int loads = 0;
  return loads;
}

// Installed as gGraph.hooks.loadPicture. An unknown name returns -1 and is not counted. A known
// one gets a new soft image sized from the stored picture, and all stored pixels are copied into
// it in order.
inline int FakeLoad(const std::string& name) {
  auto it = FakePictures().find(name);
  if (it == FakePictures().end()) return -1;
  ++FakeLoads();
  int soft = kit::CreateSoftImage(it->second.width, it->second.height);
  std::copy(it->second.pixels.begin(), it->second.pixels.end(), kit::SoftImagePixels(soft));
  return soft;
}

// Installed as gGraph.hooks.ruleLines. It returns 1 and leaves *lines untouched when no rule was
// stored. Otherwise it replaces *lines with a copy of the stored lines and returns 0.
inline int FakeRuleLines(int list, const std::string& name, std::vector<std::string>* lines) {
  auto it = FakeRules().find(std::to_string(list) + name);
  if (it == FakeRules().end()) return 1;
  *lines = it->second;
  return 0;
}

class GraphicsTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;

  // The screen size is written to gGlobal and to the kit's screen mode with the same kW x kH. The
  // hooks are cleared and the fakes installed before ResetGraph runs, so the graph is reset with
  // the fake loaders already in place.
  void SetUp() override {
    kit::ResetKit();
    ResetGlobal();
    gGlobal.screenWidth = kW;
    gGlobal.screenHeight = kH;
    kit::SetScreenMode(kW, kH, 32, 60);
    ResetGamemain();
    ResetMain();
    ResetScript();
    FakePictures().clear();
    FakeRules().clear();
    FakeLoads() = 0;
    gGraph.hooks = GraphHooks{};
    gGraph.hooks.loadPicture = FakeLoad;
    gGraph.hooks.ruleLines = FakeRuleLines;
    ResetGraph();
    gGamemain.gameState = 1;
    S(16) = 60;
  }
  // The graph is reset while the fake hooks are still set, and only then are the hooks cleared, so
  // the next test starts from empty hooks.
  void TearDown() override {
    ResetGraph();
    gGraph.hooks = GraphHooks{};
    kit::ResetKit();
  }

  static void Picture(const std::string& name, int w, int h, uint32_t colour) {
    FakePictures()[name] = FakePicture{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, colour)};
  }
  static void Rule(int list, const std::string& name, std::vector<std::string> lines) {
    FakeRules()[std::to_string(list) + name] = std::move(lines);
  }
  // Reads the back buffer row by row with BackBufferWidth as the stride, so on the 64-wide screen
  // Screen(3, 2) reads index 2*64+3 = 131.
  static uint32_t Screen(int x, int y) { return kit::BackBufferPixels()[y * kit::BackBufferWidth() + x]; }
  static void FillScreen(uint32_t colour) {
    std::fill(kit::BackBufferPixels(), kit::BackBufferPixels() + kit::BackBufferWidth() * kit::BackBufferHeight(),
              colour);
  }
};
