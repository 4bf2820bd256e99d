// Select: the choice heads (SELECT, CLICKMAP, SWITCH, CJMP), the choice
// table of each block depth, the choice list and the click maps read from
// "_MAP", and the click that resumes the script in the option taken.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/script.h"
#include "interpreter/step.h"

constexpr int kMaxChoices = 20;        // visible options (and click-map regions) of one head
constexpr int kMaxHeadOptions = 255;   // the head's option count is one byte
constexpr int kMapParts = 20;          // part images 1..19 of a click map; 0 unused

// Record kinds of the heads.
constexpr int kKindSelect = 33;
constexpr int kKindClickMap = 34;
constexpr int kKindSwitch = 42;
constexpr int kKindCjmp = 52;

struct ChoiceTable {
  std::string texts[kMaxChoices];
  int resume[kMaxChoices] = {};    // first record of each visible option's body
  int visibleCount = 0;
  int close = 0;                   // the block's "}" record
  uint8_t visible[kMaxHeadOptions] = {};  // per option of the head, in head order
  int optionCount = 0;             // options of the head
};

struct ChoiceButton {
  int normalSoft = -1, highlightSoft = -1;  // the option's text, w x h
  int normal = -1, highlight = -1;          // their kit images
  int x = 0, y = 0, w = 0, h = 0;
};

struct MapRegion {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // x2, y2 outside
  int hx = 0, hy = 0;                  // where its highlight piece is taken (0, 2) or drawn (1)
  int part = 0, highlightPart = 0;     // type 1
  int fade = 0;                        // fades out slowly when the pointer leaves
  int counter = 0;                     // opacity / 16 while fading
  int piece = -1;                      // kit image of the highlight piece (types 0, 2)
};

struct SelectState {
  ChoiceTable tables[kChoiceDepths];
  int cancelPosition = 0;   // shared by all depths
  int depth = -1;           // table index of the choice on screen
  int slot = 0;             // slot whose head is waiting for the click
  int hovered = 0;          // 1-based, 0 none
  int count = 0;            // options (or regions) on screen

  // Choice list.
  int background = -1, backgroundHighlight = -1;  // kit images of sys_sel, sys_sel2
  int buttonW = 0, buttonH = 0;
  ChoiceButton buttons[kMaxChoices];

  // Click map.
  int mapType = 0;
  int showEffect = 1;
  int baseSoft = -1, highlightSoft = -1, thirdSoft = -1;
  int base = -1;
  int partSoft[kMapParts] = {};
  int part[kMapParts] = {};
  int partW[kMapParts] = {}, partH[kMapParts] = {};
  MapRegion regions[kMaxChoices];
};
extern SelectState gSelect;

// What other units do for a choice; each is filled by its unit in one line
// and skipped while unset.
struct SelectHooks {
  // 3 a choice taken, 4 hover; unset, the sound unit's PlaySystemSound plays.
  void (*playSystemSound)(int number) = nullptr;
  void (*beginTransition)(int effect) = nullptr;
  void (*autoSave)() = nullptr;
  void (*drawObjectLayer)(int layer) = nullptr;   // click maps of types 0 and 2
};
extern SelectHooks gSelectHooks;

// Releases every choice and click-map image and clears the tables.
void ResetSelect();

// Kinds 33, 34, 42 and 52: `operandPos` is the first byte after the kind,
// `recordEnd` the head record's end. Sets *next to where the slot goes on.
// 1 yields (a choice is on screen), 0 the step goes on.
int RunChoiceHead(int kind, int slot, int operandPos, int recordEnd, int* next);
// The command of kinds 33, 34, 42 and 52.
HandlerResult ChoiceHead(Step& w);

void ShowChoiceList();
// 0 shown; 1 when "_MAP" or the map is missing (reported).
int ShowClickMap(const std::string& name);
// The pointer moved (or the periodic refresh) while a choice or map shows.
void UpdateChoiceHover();
// Flag 1 left click, 2 right click. 1 when a choice was taken.
int TakeChoice(int flags);
// Frees the images of the choice or map on screen; the tables stay.
void ReleaseChoiceImages();

// Called by the screen composition while GameState is 2 or 3.
void DrawChoiceList();
void DrawClickMap();

// The save thumbnail's share (pasted into the soft image given): while a
// list shows, each button's panel and its text; while a click map shows,
// its base picture, which already holds the OBJ lines and the third
// picture's pieces.
void PasteChoicesIntoThumbnail(int soft);
void PasteClickMapIntoThumbnail(int soft);

// Compiles a condition into slot 3 and evaluates it; the running slots'
// positions are untouched. False for a text that does not compile.
bool CompileAndTest(const std::string& text);
