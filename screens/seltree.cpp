/*
 * Shows a chapter, choice and scene tree read from the "seltree" script, where the player picks an
 * already reached scene to replay. OpenSelectionTree parses the script's lines into gTree.nodes.
 * BuildTreePage then picks the nodes for the current level (0 chapters, 1 choices of one chapter's
 * sub-page, 2 scenes under one choice), draws their texts into the page's soft image and
 * re-creates its drawable image. TreeHitTest turns the pointer into a hit code that TreeClick and
 * DrawSelectionTree both read. Leaving a level rebuilds the page, and a scene click saves the
 * level, chapter, choice and sub-page so a later "CONTINUE" reopens the same page.
 */
#include "screens/seltree.h"

#include <algorithm>
#include <cstdio>

#include "archive/file.h"
#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "screens/system.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"
#include "sound/sound.h"
#include "text/text.h"

SelectionTreeState gTree;

namespace {


// Node markers, kinds 1..4.
const char* const kNodeMarkers[4] = {"\x81\x9C", "\x81\xA3", "\x81\x9B", "\x81\x45"};

// Deletes whichever handles are set and resets the picture to its defaults, so Free can be called
// twice on the same picture.
void Free(ViewPicture* p) {
  if (p->image >= 0) kit::DeleteImage(p->image);
  if (p->soft >= 0) kit::DeleteSoftImage(p->soft);
  *p = ViewPicture{};
}

// Missing pictures are not reported: the screen goes on without them.
void Load(ViewPicture* p, const std::string& name, bool image = true) {
  // Freeing first lets a picture be loaded again without leaking its previous handles.
  Free(p);
  p->soft = LoadImageQuiet(name);
  if (p->soft < 0) return;
  kit::GetSoftImageSize(p->soft, &p->width, &p->height);
  // With image false only the soft image is kept, so texts can be drawn into it before Remake
  // builds the drawable copy.
  if (image) p->image = kit::CreateImageFromSoftImage(p->soft);
}

// Rebuilds the drawable image from the soft one after drawing into it; with no soft image the
// handle becomes -1.
void Remake(ViewPicture* p) {
  if (p->image >= 0) kit::DeleteImage(p->image);
  p->image = p->soft >= 0 ? kit::CreateImageFromSoftImage(p->soft) : -1;
}

void Draw(const ViewPicture& p, int x, int y) {
  if (p.image >= 0) kit::DrawImage(gMakescr.screenOriginX + x, gMakescr.screenOriginY + y, p.image, 1);
}

void FreePage() {
  Free(&gTree.page);
  Free(&gTree.marker);
  Free(&gTree.mask);
  for (ViewPicture& p : gTree.pictures) Free(&p);
  gTree.pictures.clear();
}

void FreeButtons() {
  SelectionTreeState& t = gTree;
  for (int i = 0; i < 2; ++i) {
    Free(&t.exitButton[i]);
    Free(&t.left[i]);
    Free(&t.right[i]);
    for (auto& b : t.subButton) Free(&b[i]);
  }
}

// Rebuilds the node table, exit box and DESC offsets from the script lines; with full set, it also
// sets each node's E flag.
void ReadTreeLines(const std::vector<std::string>& lines, bool full) {
  SelectionTreeState& t = gTree;
  t.nodes.clear();
  t.exit = ViewRect{};
  for (auto& d : t.desc)
    for (int& v : d) v = 0;
  for (const std::string& raw : lines) {
    size_t skip = raw.find_first_not_of(" \t");
    if (skip == std::string::npos) continue;
    // Only text after leading blanks is matched, after UpperAscii, so keywords match in any case.
    const std::string line = UpperAscii(raw.substr(skip));
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 5, "EXIT:") == 0) {
      t.exit = ViewRect{1, FieldNumber(line, 1), FieldNumber(line, 2), FieldNumber(line, 3), FieldNumber(line, 4)};
      continue;
    }
    if (line.compare(0, 5, "PAGE:") == 0) {
      t.leftX = FieldNumber(line, 1);
      t.leftY = FieldNumber(line, 2);
      t.rightX = FieldNumber(line, 3);
      t.rightY = FieldNumber(line, 4);
      // Sub-page button k takes fields 5+2k and 6+2k; for example, button 1 uses fields 7 and 8.
      for (int k = 0; k < kTreeSubPageButtons; ++k) {
        t.pageX[k] = FieldNumber(line, 5 + 2 * k);
        t.pageY[k] = FieldNumber(line, 6 + 2 * k);
      }
      continue;
    }
    if (line.compare(0, 4, "DESC") == 0) {
      // "DESC1".."DESC3" fill levels 0..2, and any other suffix fills level 0; each text line
      // takes three numbers: dx, dy and font size.
      const char c = line.size() > 4 ? line[4] : 0;
      const int level = c >= '1' && c <= '3' ? c - '1' : 0;
      for (int k = 0; k < kTreeTextLines * 3; ++k) t.desc[level][k] = FieldNumber(line, 1 + k);
      continue;
    }
    int kind = 0;
    for (int k = 0; k < 4; ++k)
      if (line.compare(0, 2, kNodeMarkers[k]) == 0) kind = k + 1;
    if (kind == 0) continue;
    // Extra node lines are dropped while EXIT, PAGE and DESC lines after them are still read.
    if (static_cast<int>(t.nodes.size()) >= kTreeNodes) continue;  // beyond the table
    const std::string fields = line.substr(2);
    TreeNode n;
    n.kind = kind;
    n.flag = FieldNumber(fields, 0);
    n.x = FieldNumber(fields, 1);
    n.y = FieldNumber(fields, 2);
    n.text = TextField(fields, 3);
    n.target = TextField(fields, 4);
    n.picture = TextField(fields, 5);
    n.pictureX = FieldNumber(fields, 6);
    n.pictureY = FieldNumber(fields, 7);
    // Sets bit flag&7 of byte flag>>3; flag 10, for example, sets bit 2 of e[1].
    if (full && n.flag >= 0 && n.flag < kECount) gScript.vars.e[n.flag >> 3] |= static_cast<uint8_t>(1u << (n.flag & 7));
    t.nodes.push_back(n);
  }
}

// Gives every non-scene node the count of scene nodes (kind 4) directly after it, and how many of
// them are reached. A chapter followed at once by a choice gets 0/0.
void CountScenes() {
  std::vector<TreeNode>& nodes = gTree.nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind == 4) continue;
    int total = 0, reached = 0;
    for (size_t j = i + 1; j < nodes.size() && nodes[j].kind == 4; ++j) {
      ++total;
      reached += TreeNodeReached(nodes[j]) ? 1 : 0;
    }
    nodes[i].total = total;
    nodes[i].reached = reached;
  }
}

// Index of the n-th chapter node, counted from 0, or -1 when there are fewer chapters.
int NthChapter(int n) {
  int seen = 0;
  for (int i = 0; i < static_cast<int>(gTree.nodes.size()); ++i)
    if (gTree.nodes[i].kind == 1 && seen++ == n) return i;
  return -1;
}

// The first node after the chosen chapter's current sub-page begins.
int SubPageStart(int chapter) {
  const std::vector<TreeNode>& nodes = gTree.nodes;
  int i = chapter + 1;
  // With subPage 2 the start is just after the second divider; when the chapter has fewer
  // dividers, the scan stops at the next chapter or at the end of the table.
  if (gTree.subPage > 0) {
    int dividers = 0;
    for (; i < static_cast<int>(nodes.size()) && nodes[i].kind != 1; ++i)
      if (nodes[i].kind == 2 && ++dividers == gTree.subPage) return i + 1;
  }
  return i;
}

void LoadPageImages(const std::string& base) {
  Load(&gTree.page, base, false);
  Load(&gTree.marker, base + "_ONM");
  Load(&gTree.mask, base + "_MASK");
}

void DrawTextLine(const std::string& text, int x, int y, int size) {
  if (gTree.page.soft < 0 || text.empty()) return;
  // A size of 0 or less falls back to the system screen font size, and the text is drawn white
  // into the page's soft image.
  const int s = size > 0 ? size : SystemScreenFontSize();
  if (s > 0) DrawSizedText(text, x, y, s, s, 0xFFFFFF, gTree.page.soft);
}

}  // namespace

bool TreeNodeReached(const TreeNode& node) {
  return node.flag >= 0 && node.flag < kECount && ReadVariable(varref::kE + node.flag) != 0;
}

void DrawTreeTexts() {
  SelectionTreeState& t = gTree;
  const int level = std::clamp(t.level, 0, 2);
  for (size_t k = 0; k < t.listed.size(); ++k) {
    const TreeNode& n = t.nodes[t.listed[k]];
    if (!TreeNodeReached(n)) continue;
    std::string text = n.text;
    // "\N" splits a node's text into at most kTreeTextLines lines, and line j uses that level's
    // j-th DESC triple.
    for (int j = 0; j < kTreeTextLines; ++j) {
      const size_t cut = text.find("\\N");
      const std::string line = text.substr(0, cut);
      const int* d = &t.desc[level][3 * j];
      DrawTextLine(line, n.x + d[0], n.y + d[1], d[2]);
      if (cut == std::string::npos) break;
      text = text.substr(cut + 2);
    }
    if (level == 2 && k < t.pictures.size() && t.pictures[k].soft >= 0 && t.page.soft >= 0)
      PasteWithAlphaClipped(t.page.soft, n.pictureX, n.pictureY, t.pictures[k].soft);
    if (level == 1) {
      char counter[32];
      // For example, 3 reached of 12 gives "[03/12]"; the counts come from CountScenes, run when
      // the tree opens.
      std::snprintf(counter, sizeof counter, "[%02d/%02d]", n.reached, n.total);
      DrawTextLine(counter, n.x + kTreeCounterDx, n.y + kTreeCounterDy, kTreeCounterSize);
    }
  }
}

// Each fallback below lowers the level, so the recursion ends at level 0 at the latest.
void BuildTreePage() {
  SelectionTreeState& t = gTree;
  FreePage();
  t.listed.clear();
  const std::vector<TreeNode>& nodes = t.nodes;
  const int count = static_cast<int>(nodes.size());
  if (t.level == 0) {
    LoadPageImages("CP01");
    for (int i = 0; i < count && static_cast<int>(t.listed.size()) < kTreeListed; ++i)
      if (nodes[i].kind == 1) t.listed.push_back(i);
    t.subPages = 0;
  } else {
    const int chapter = NthChapter(t.chapter);
    if (chapter < 0) {
      t.level = 0;
      BuildTreePage();
      return;
    }
    int dividers = 0;
    for (int i = chapter + 1; i < count && nodes[i].kind != 1; ++i) dividers += nodes[i].kind == 2 ? 1 : 0;
    // Two dividers make three sub-pages; a chapter with no divider has none, and the page arrows
    // and buttons are then neither hit nor drawn.
    t.subPages = dividers == 0 ? 0 : dividers + 1;
    // The sub-page wraps to 0 when it is out of range, which can happen after a restore or a
    // change of chapter.
    if (t.subPage >= std::max(1, t.subPages)) t.subPage = 0;
    const int start = SubPageStart(chapter);
    if (t.level == 1) {
      LoadPageImages(nodes[chapter].target);
      for (int i = start; i < count && nodes[i].kind != 1 && nodes[i].kind != 2; ++i)
        if (nodes[i].kind == 3 && static_cast<int>(t.listed.size()) < kTreeListed) t.listed.push_back(i);
    } else {
      int choice = -1, seen = 0;
      for (int i = start; i < count && nodes[i].kind != 1 && nodes[i].kind != 2; ++i)
        if (nodes[i].kind == 3 && seen++ == t.choice) {
          choice = i;
          break;
        }
      if (choice < 0) {
        t.level = 1;
        BuildTreePage();
        return;
      }
      LoadPageImages(nodes[choice].target);
      for (int i = choice + 1; i < count && nodes[i].kind == 4; ++i)
        if (static_cast<int>(t.listed.size()) < kTreeListed) t.listed.push_back(i);
    }
  }
  // Pictures line up with listed by index; only level 2 loads any of them.
  t.pictures.assign(t.listed.size(), ViewPicture{});
  if (t.level == 2)
    for (size_t k = 0; k < t.listed.size(); ++k) {
      const TreeNode& n = nodes[t.listed[k]];
      if (!n.picture.empty()) Load(&t.pictures[k], n.picture, false);
    }
  // Texts go into the soft page first; Remake then uploads the page with them drawn in.
  DrawTreeTexts();
  Remake(&t.page);
}

int OpenSelectionTree(const std::string& argument) {
  SelectionTreeState& t = gTree;
  const bool full = argument == "FULL", resume = argument == "CONTINUE";
  // With no argument, the current script, block depth and slot-0 position are saved; "CONTINUE"
  // jumps back to them.
  if (argument.empty()) {
    t.script = gScript.slots[0].name;
    t.blockDepth = gScript.blockDepth;
    t.position = gScript.position[0];
  } else if (resume) {
    JumpToScript(t.script, 0);
    gScript.blockDepth = t.blockDepth;
    S(sreg::kBlockDepth) = t.blockDepth;
    gScript.position[0] = t.position;
  }
  const int slot = gScript.subActive ? 2 : 1;
  if (LoadScriptIntoSlot("seltree", slot) != 0) return 1;
  ReadTreeLines(gScript.slots[slot].strings, full);
  // "FULL" only marks every node's flag as reached and asks for the system data to be written,
  // without opening the screen.
  if (full) {
    RequestSystemDataWrite();
    return 0;
  }
  CountScenes();
  t.level = 0;
  t.subPage = 0;
  BuildTreePage();
  Load(&t.exitButton[0], "ST_EXIT");
  Load(&t.exitButton[1], "ST_EXIT_ONM");
  Load(&t.left[0], "PG_L");
  Load(&t.left[1], "PG_L_ONM");
  Load(&t.right[0], "PG_R");
  Load(&t.right[1], "PG_R_ONM");
  for (int k = 0; k < kTreeSubPageButtons; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "PG_P%d", k + 1);
    Load(&t.subButton[k][0], name);
    Load(&t.subButton[k][1], std::string(name) + "_ONM");
  }
  // Restoring after the default build lets BuildTreePage fall back a level when the kept chapter
  // or choice no longer exists.
  if (resume) {
    t.level = t.keptLevel;
    t.chapter = t.keptChapter;
    t.choice = t.keptChoice;
    t.subPage = t.keptSubPage;
    BuildTreePage();
  }
  t.open = 1;
  S(0) = 1;
  UpdateMenuItems(0);
  t.hit = 0;
  TreeHitTest();
  gGamemain.gameState = gstate::kSelectionTree;
  PlayMusic(kTreeMusic);
  BeginTransition(2);
  return 0;
}

void CloseSelectionTree() {
  SelectionTreeState& t = gTree;
  if (!t.open) return;
  // The skip mode is cleared only while G(55) is 0.
  if (G(55) == 0) {
    gGamemain.skipMode = 0;
    S(sreg::kSkip) = 0;
  }
  StopLoopEffect(0);
  // The pointer is never hidden in this engine: nothing to show again.
  FreePage();
  FreeButtons();
  t.listed.clear();
  t.open = 0;
  gGamemain.gameState = gstate::kRunning;
  UpdateMenuItems(0);
  BeginTransition(2);
}

void TreeHitTest() {
  SelectionTreeState& t = gTree;
  if (!t.open) return;
  const int mx = gGamemain.mouseX, my = gGamemain.mouseY;
  int hit = 0;
  if (mx >= 0 && my >= 0 && mx < ScreenW() && my < ScreenH()) {
    for (size_t k = 0; k < t.listed.size() && hit == 0; ++k) {
      const TreeNode& n = t.nodes[t.listed[k]];
      // The mask's size is the hit box of every node, and unreached nodes cannot be hit; the first
      // listed match wins.
      if (TreeNodeReached(n) && mx >= n.x && my >= n.y && mx < n.x + t.mask.width && my < n.y + t.mask.height)
        hit = 1 + static_cast<int>(k);
    }
    if (hit == 0 && t.exit.present && mx >= t.exit.left && mx < t.exit.right && my >= t.exit.top &&
        my < t.exit.bottom)
      hit = 100;
    // Both arrows use the left arrow's size, and every sub-page button uses the first button's
    // size.
    if (hit == 0 && t.subPages > 0) {
      auto in = [&](int x, int y, int w, int h) { return mx >= x && my >= y && mx < x + w && my < y + h; };
      const int aw = t.left[0].width, ah = t.left[0].height;
      const int bw = t.subButton[0][0].width, bh = t.subButton[0][0].height;
      if (in(t.leftX, t.leftY, aw, ah)) hit = 101;
      else if (in(t.rightX, t.rightY, aw, ah)) hit = 102;
      for (int k = 0; k < kTreeSubPageButtons && hit == 0; ++k)
        if (in(t.pageX[k], t.pageY[k], bw, bh)) hit = 103 + k;
    }
  }
  // Sound 4 plays only when the pointer enters a new target, not when it moves onto empty space.
  if (hit != t.hit && hit != 0) PlaySystemSound(4);
  t.hit = hit;
}

void TreeClick(int buttons) {
  SelectionTreeState& t = gTree;
  if (!t.open) return;
  TreeHitTest();
  // A right click, or a left click on the exit, goes up one level or closes the tree at level 0.
  if ((buttons & 2) || ((buttons & 1) && t.hit == 100)) {
    if (t.level == 0) {
      CloseSelectionTree();
      return;
    }
    t.level -= 1;
    BuildTreePage();
    TreeHitTest();
    return;
  }
  if (!(buttons & 1) || t.hit == 0) return;
  const int pages = std::max(1, t.subPages);
  if (t.hit == 101 || t.hit == 102 || (t.hit >= 103 && t.hit < 103 + kTreeSubPageButtons)) {
    // The arrows wrap: with 3 pages, left from page 0 gives (0+3-1)%3 = 2.
    if (t.hit == 101) t.subPage = (t.subPage + pages - 1) % pages;
    else if (t.hit == 102) t.subPage = (t.subPage + 1) % pages;
    else if (t.hit - 103 < t.subPages) t.subPage = t.hit - 103;
    BuildTreePage();
    TreeHitTest();
    return;
  }
  const int k = t.hit - 1;
  if (k < 0 || k >= static_cast<int>(t.listed.size())) return;
  if (t.level == 0 || t.level == 1) {
    if (t.level == 0) {
      // At level 0 the list holds the chapters in order, so the list index is also the chapter's
      // ordinal for NthChapter.
      t.chapter = k;
      t.subPage = 0;
    } else {
      t.choice = k;
    }
    t.level += 1;
    BuildTreePage();
    TreeHitTest();
    return;
  }
  // Saved for a later "CONTINUE", which reopens this same page.
  t.keptLevel = t.level;
  t.keptChapter = t.chapter;
  t.keptChoice = t.choice;
  t.keptSubPage = t.subPage;
  const std::string target = t.nodes[t.listed[k]].target;
  if (StartRecollection(target, false) == 0) {
    // The play-mode register is kept across CloseSelectionTree and set again after it.
    const int mode = S(sreg::kPlayMode);
    CloseSelectionTree();
    S(sreg::kPlayMode) = mode;
    gGamemain.gameState = gstate::kRunning;
  }
}

void DrawSelectionTree() {
  SelectionTreeState& t = gTree;
  if (!t.open) return;
  kit::SetBlendMode(kit::BlendAlpha, 255);
  Draw(t.page, 0, 0);
  for (size_t k = 0; k < t.listed.size(); ++k) {
    const TreeNode& n = t.nodes[t.listed[k]];
    // Unreached nodes are covered by the mask picture, and the hovered one gets the marker.
    if (!TreeNodeReached(n)) Draw(t.mask, n.x, n.y);
    if (t.hit == 1 + static_cast<int>(k)) Draw(t.marker, n.x, n.y);
  }
  if (t.exit.present) Draw(t.exitButton[t.hit == 100 && t.exitButton[1].image >= 0 ? 1 : 0], t.exit.left, t.exit.top);
  if (t.subPages > 0) {
    Draw(t.left[t.hit == 101 && t.left[1].image >= 0 ? 1 : 0], t.leftX, t.leftY);
    Draw(t.right[t.hit == 102 && t.right[1].image >= 0 ? 1 : 0], t.rightX, t.rightY);
    for (int k = 0; k < kTreeSubPageButtons; ++k) {
      // A sub-page button shows its highlight while hovered or while it is the current sub-page,
      // but only when the highlight image loaded.
      const bool on = (t.hit == 103 + k || t.subPage == k) && t.subButton[k][1].image >= 0;
      Draw(t.subButton[k][on ? 1 : 0], t.pageX[k], t.pageY[k]);
    }
  }
}

int SelTreeCommand(const std::string& argument, int resumePosition) {
  gScript.position[0] = resumePosition;
  const std::string arg = UpperAscii(argument);
  OpenSelectionTree(arg);
  // Returns 1 only for "CONTINUE", in any case, whatever the open returned.
  return arg == "CONTINUE" ? 1 : 0;
}

void ResetSelectionTree() {
  FreePage();
  FreeButtons();
  // The saved script, position and kept page state are cleared too, so a later "CONTINUE" has
  // nothing to return to.
  gTree = SelectionTreeState{};
}
