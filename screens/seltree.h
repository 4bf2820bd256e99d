// Seltree: the selection tree of "seltree" (GameState 9). Chapters, their
// choices over sub-pages, and the scenes after each choice, with masks over
// unreached nodes (E flags); a reached scene replays one call level deep and
// the tree comes back where it was ("CONTINUE").
#pragma once

#include <string>
#include <vector>

#include "screens/view.h"

constexpr int kTreeNodes = 700;
constexpr int kTreeListed = 50;
constexpr int kTreeTextLines = 5;
constexpr int kTreeSubPageButtons = 10;
constexpr int kTreeMusic = 35;
constexpr int kTreeCounterDx = 304, kTreeCounterDy = 14, kTreeCounterSize = 20;

struct TreeNode {
  int kind = 0;        // 1 chapter, 2 sub-page divider, 3 choice, 4 scene
  int flag = 0;        // E flag
  int x = 0, y = 0;
  std::string text, target, picture;
  int pictureX = 0, pictureY = 0;
  int reached = 0, total = 0;  // scene nodes after a non-scene node
};

struct SelectionTreeState {
  int open = 0;
  std::vector<TreeNode> nodes;
  ViewRect exit;
  int leftX = 0, leftY = 0, rightX = 0, rightY = 0;
  int pageX[kTreeSubPageButtons] = {}, pageY[kTreeSubPageButtons] = {};
  int desc[3][kTreeTextLines * 3] = {};

  int level = 0;
  int chapter = 0, choice = 0;      // chosen ordinals
  int subPage = 0, subPages = 0;
  std::vector<int> listed;          // node indices of the page
  std::vector<ViewPicture> pictures;  // per listed node (scenes on level 2)
  int hit = 0;                      // 0, 1 + i node, 100 exit, 101/102 arrows, 103 + k sub-page

  ViewPicture page, marker, mask;
  ViewPicture exitButton[2], left[2], right[2], subButton[kTreeSubPageButtons][2];

  // Kept for "CONTINUE".
  int keptLevel = 0, keptChapter = 0, keptChoice = 0, keptSubPage = 0;
  std::string script;
  int blockDepth = 0, position = 0;
};
extern SelectionTreeState gTree;

// argument: empty, "CONTINUE" or "FULL". 0 opened (or FULL done).
int OpenSelectionTree(const std::string& argument);
void CloseSelectionTree();
void BuildTreePage();
void DrawTreeTexts();
void TreeHitTest();
// bit 0 left, bit 1 right.
void TreeClick(int buttons);
void DrawSelectionTree();
bool TreeNodeReached(const TreeNode& node);

// SELTREE: the slot 0 position after the command is resumePosition. 1 when
// slot 0 was moved ("CONTINUE"), 0 otherwise.
int SelTreeCommand(const std::string& argument, int resumePosition);

void ResetSelectionTree();
