// Title_uniq: three screens of one title's own design. The course screen
// (pick one of three story courses, GameState 4), the map screen (pages for
// points on a map, GameState 4) and the monster dictionary (SystemScreen 6).
//
// The course screen and the dictionary are laid out for a 1280 x 720 game;
// on a screen of another size the whole layout keeps its size and is centred
// (every fixed coordinate moves by half the difference). The map screen's
// coordinates come from the game's own "mapctrl" and are used as given.
#pragma once

#include <string>
#include <vector>

#include "interpreter/step.h"

constexpr int kTitleLayoutWidth = 1280, kTitleLayoutHeight = 720;
constexpr int kCourseCells = 10;        // cells shown per course at most
constexpr int kCourseFadeStep = 8;      // per frame
constexpr int kCourseFadeEnd = 384;
constexpr int kMapPoints = 100;         // points 1..99
constexpr int kMapFirstButton = 200;    // ids 200 back, 201 exit, 202 next, 204 map exit, 205 map next
constexpr int kMapButtons = 6;
constexpr int kMonsterOrderLength = 50;
constexpr int kMonsterLimit = 499;      // E500 + m must stay inside the E bank
constexpr int kDictionaryElements = 7;  // 1..6
constexpr int kDictionaryTextWidth = 380, kDictionaryTextView = 570;
constexpr int kDictionaryLinePitch = 30, kDictionaryTextSize = 18;
constexpr int kDictionaryMaxLines = 1000;

// A picture the screen owns: its soft image and the kit image made from it.
struct TitlePicture {
  int soft = -1;
  int image = -1;
  int width = 0, height = 0;
};

struct CourseScreenState {
  int open = 0;
  TitlePicture base;       // sys_cs_base with the course pictures and cells, W x H
  TitlePicture pointed[3]; // sys_cs_a2, sys_cs_b2, sys_cs_c2
  TitlePicture blink[2];   // sys_cs_d2, sys_cs_e2
  int hovered = 0;         // course 1..3, 0 none
  int chosen = 0;          // the course that fades out
  int fade = -1;           // the fade counter, -1 while choosing
};

struct MapButton {
  int present = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct MapScreenState {
  int open = 0;
  int pointWidth = 0, pointHeight = 0;  // SIZE
  MapButton buttons[kMapButtons];       // id - 200
  int pointPresent[kMapPoints] = {};
  int pointX[kMapPoints] = {}, pointY[kMapPoints] = {};
  TitlePicture map;        // map_base1
  TitlePicture mapPointed; // map_base2
  TitlePicture pagePicture;
  TitlePicture button[3][2];  // back, exit, next; plain and pointed at
  int page = 0;            // 0 the map, else the page shown
  int hovered = 0;         // point 1..99 or button id, 0 none
};

struct DictionaryState {
  int open = 0;
  std::vector<std::string> lines;  // "mon_dic" as the compiler kept it
  int max = 0;
  int preset = 0;          // the monster a meeting asked to show next
  int shown = 0;           // 0 none
  TitlePicture base;       // sys_mp_base with its parts, W x H
  TitlePicture knob;       // SYS_MP_CUR
  TitlePicture pointed[kDictionaryElements];  // elements 2..6
  TitlePicture picture;    // mondic%03d
  TitlePicture text;       // the description, 380 wide
  int textHeight = 0;
  int offset = 0;          // the text's scroll position
  int hovered = 0;         // element 1..6, 0 none
  int held = 0;            // scroll button 5 or 6 held down
  int dragging = 0;        // the knob follows the pointer
};

struct TitleUniqHooks {
  // The automatic save when the course screen opens (the save unit's).
  void (*autoSave)() = nullptr;
};

struct TitleUniqState {
  CourseScreenState course;
  MapScreenState map;
  DictionaryState dictionary;
};
extern TitleUniqState gTitleUniq;
extern TitleUniqHooks gTitleUniqHooks;

// MAP: an empty name opens the course screen, any other the map screen.
void OpenCourseOrMap(const std::string& name);
// DICT: m above 0 records a meeting with monster m, 0 opens the dictionary.
void OpenMonsterDictionary(int monster);

// GameState 4: the course or map screen.
void TitleScreenHover();
void TitleScreenClick(int buttons);
void TitleScreenFrame();
void DrawTitleScreen();
void CloseTitleScreen();
// SaveThumbnail's share in GameState 4: the composed picture, copied raw.
void PasteTitleScreenIntoThumbnail(int soft);

// SystemScreen 6: the monster dictionary.
void DictionaryHover();
void DictionaryClick(int buttons);
void DictionaryRelease(int buttons);
int DictionaryWheel(int notches);
void DictionaryFrame();
void DrawMonsterDictionary();
void CloseMonsterDictionary();

// RebuildLayerImages' share: the kit images of the open screens again.
void RebuildTitleImages();
void ResetTitleUniq();

// MAP and DICT.
HandlerResult MapCommand(Step& w);
HandlerResult DictCommand(Step& w);
