/*
 * Pins the shell's pure helpers and its argument parser: frame skipping from an overrun in
 * milliseconds, the default window scale per screen mode, and command-line parsing, with its
 * results and its error text for bad input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/main.h"

TEST(MainLoop, FrameSkipFollowsTheOverrun) {
  struct Case { int elapsed, skip; };
  // The cases fit whole 16 ms periods, so 47 ms gives 2 and 143 ms gives 8, but 144 ms and above
  // gives no skip at all.
  for (Case c : {Case{0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {47, 2}, {143, 8}, {144, 0}, {1000, 0}}) {
    EXPECT_EQ(ComputeFrameSkip(c.elapsed), c.skip) << c.elapsed << " ms";
  }
}

TEST(MainLoop, DefaultWindowScaleShrinksOnlyInModeZero) {
  // Only mode 0 shrinks: a first argument of 700 under 784 gives 700/784, 784 gives exactly 1.0,
  // and 783 already shrinks.
  EXPECT_DOUBLE_EQ(ComputeDefaultWindowScale(0, 700, 720), 700.0 / 784.0);
  EXPECT_DOUBLE_EQ(ComputeDefaultWindowScale(1, 700, 720), 1.0);
  EXPECT_DOUBLE_EQ(ComputeDefaultWindowScale(2, 700, 720), 1.0);
  EXPECT_DOUBLE_EQ(ComputeDefaultWindowScale(0, 784, 720), 1.0);   // fits exactly
  EXPECT_DOUBLE_EQ(ComputeDefaultWindowScale(0, 783, 720), 783.0 / 784.0);
}

namespace {
// Prepends a program name and ends argv with a null pointer, as main receives it; the const_cast
// only fits ParseCommandLine's char** parameter.
int Parse(std::vector<const char*> args, CommandLine* cl, std::string* error) {
  args.insert(args.begin(), "tavo");
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data(), cl, error);
}
}  // namespace

TEST(MainLoop, CommandLineOptionsInAnyOrder) {
  CommandLine cl;
  std::string error;
  ASSERT_EQ(Parse({"game", "--headless", "--frames", "30", "--screenshot", "a.png", "--window"}, &cl, &error), 0)
      << error;
  EXPECT_EQ(cl.gameDir, "game");
  EXPECT_TRUE(cl.headless);
  EXPECT_EQ(cl.frames, 30);
  EXPECT_EQ(cl.screenshot, "a.png");
  EXPECT_EQ(cl.screenMode, 0);

  // Reusing the same CommandLine shows that parsing resets every checked field: gameDir empty,
  // frames and screenMode back to -1.
  ASSERT_EQ(Parse({}, &cl, &error), 0);
  EXPECT_EQ(cl.gameDir, "");
  EXPECT_EQ(cl.frames, -1);
  EXPECT_EQ(cl.screenMode, -1);
}

TEST(MainLoop, CommandLineRefusesBadArguments) {
  CommandLine cl;
  std::string error;
  struct Case { std::vector<const char*> args; const char* says; };
  for (const Case& c : {Case{{"--frames", "x"}, "--frames"},
                        Case{{"--frames", "-3"}, "--frames"},
                        Case{{"--bogus"}, "--bogus"},
                        Case{{"a", "b"}, "'b'"},
                        Case{{"--input"}, "--input"}}) {
    // Cleared per case so the find below cannot match text left over from an earlier case.
    error.clear();
    EXPECT_EQ(Parse(c.args, &cl, &error), 2);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}
