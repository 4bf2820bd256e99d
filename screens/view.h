// View: the gallery. The gallery picture list and its flags (marked by the
// story, GRA_ENTRY, SEENFLAG and FULLOPEN, kept in save00.sav), the viewer
// screen of "_view" (GameState 5) with its CG pages, picture shows, scene
// entries, name lists, the music room and track player, and the character
// viewer (one figure or three on axes, scroll mode, the message file's
// window), and the recollection replay that a scene entry or the selection
// tree starts (S1 = 2) and EndRecollection ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kViewSets = 40;
constexpr int kViewSlots = 50;
constexpr int kViewEntryFields = 500;
constexpr int kGalleryPictures = 16384;   // the gallery flag area's bits
constexpr int kViewButtons = 11;          // NEXT .. HELP, hit ids 51..61
constexpr int kViewSwitches = 10;         // M0 .. M9, hit ids 70..79
constexpr int kViewPageButtons = 40;      // P1 .. P40, hit ids 80..119
constexpr int kViewShowGrowFrames = 16;
constexpr int kViewHighlightFadeFrames = 16;
constexpr int kViewHitIds = 120;  // slots, buttons, switches and page buttons
constexpr int kCaptionWidth = 700, kCaptionHeight = 40;
constexpr int kSeenMarkerFlag = 998;      // E998: the story showed a gallery picture

struct ViewRect {
  int present = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// An image the viewer owns: its soft image and the kit image made from it.
struct ViewPicture {
  int soft = -1, image = -1;
  int width = 0, height = 0;
};

struct ViewEntry {
  int present = 0;
  std::vector<std::string> fields;  // after the slot number, as written
  int status = 0;                   // 0 none, 1 unseen, 2 partly seen, 3 all seen
  int seen = 0, total = 0;
  int firstFlag = 0;                // type 0: gallery flag of its first picture
};

// A label and what it stands for (a sprite prefix, suffix or picture).
struct ViewPair {
  std::string label, value;
};

struct ViewSet {
  std::vector<std::string> gra;     // the set's own page images
  // Type 4: the set's character.
  int condition = -1;               // E flag, -1 none
  std::vector<ViewPair> bodies, faces;
  ViewEntry entries[kViewSlots + 1];  // 1-based
};

// One viewer block of "_view" as read.
struct ViewerBlock {
  int number = 0;
  int type = 0;
  std::vector<std::string> gra;
  bool thumbnails = false;          // GRA given in the block (types 0 to 2)
  int slotX[kViewSlots + 1] = {}, slotY[kViewSlots + 1] = {};
  std::string plate, plate2;
  int setCount = 0;                 // SET
  int music = 0;
  int thumbW = 0, thumbH = 0;
  ViewRect buttons[kViewButtons];
  ViewRect pages[kViewPageButtons];
  ViewRect caption;
  int captionSize = 0;
  std::string perNum;
  int perX = 0, perY = 0, perMX = 0, perMY = 0;
  bool perM = false;
  int sabunType = 0, sabunSize = 0, sabunX = 0, sabunY = 0;
  std::string sabunFont;
  int loop = 0, fadeType = 0;
  std::vector<ViewSet> sets;        // as many as the set blocks
  // Type 4: backgrounds (GRA pairs), characters (CHARA pairs) and layout.
  std::vector<ViewPair> backgrounds, characters;
  int panelX = 0, panelY = 0, labelDy = 0;
  int fixed[4] = {};                // CHR_FIX per row
  // AXIS_BTN: three figures, and the axis buttons' x (left, centre, right),
  // y and size.
  bool axisButtons = false;
  int axisX[3] = {}, axisY = 0, axisW = 0, axisH = 0;
  bool darkGiven = false;           // CHR_DARK: the overlay's red, green, blue, alpha
  int dark[4] = {};
  int scroll = 0;                   // SCROLL: one tall figure that scrolls
  ViewRect textWin;                 // TEXTWIN: the text window button
  int arrowLeftX = 0, itemX = 0, arrowRightX = 0, arrowW = 0;
  int rowY = 0, rowStep = 0;
};

// The common block and the viewers of "_view".
constexpr int kViewTracks = 20;

struct ViewFile {
  ViewRect switches[kViewSwitches];
  // The track player of the common block: title images per track, the E
  // flag that unlocks a track (-1 none), and its buttons (as ViewerBlock's
  // buttons: PAUSE 3, PLAY 4, TR_PREV 7, TR_NEXT 8, STOP 9).
  int trackX = 0, trackY = 0;
  std::vector<std::string> trackImages;
  int trackFlag[kViewTracks + 1] = {};
  ViewRect buttons[kViewButtons];
  std::vector<ViewerBlock> viewers;
};

// A figure of the character viewer: indexes into the characters and into
// the character's bodies and faces.
struct ViewFigure {
  int character = 0, body = 0, face = 0;
};
constexpr int kCharviewPictures = 24;
// The character added to CHARA when AXIS_BTN comes first ("なし").
const std::string& ViewNoneLabel();

// A running picture show of a CG entry.
struct PictureShow {
  int active = 0;
  int slot = 0;
  std::vector<std::string> names;   // the seen pictures, markers kept
  int index = 0;                    // the one shown
  ViewPicture picture;
  int marker = 0;                   // 0 none, 1 up, 2 down, 3 right, 4 left, 5 own size, 6 fit width
  int grow = 0;                     // frames of the first picture's growth so far
  int x = 0, y = 0;                 // top-left of the picture on the screen
  int zoom = 1000;                  // per mille
  int minZoom = 1000;
};

struct ViewState {
  // The gallery picture list of all type 0 viewers, numbered from 0.
  std::vector<std::string> galleryNames;

  int open = 0;
  int number = 0;                   // the viewer shown
  int lastNumber = 0;               // OpenViewer (0) opens this one
  int lastSet[256] = {};            // per viewer number
  ViewFile file;
  ViewerBlock* viewer = nullptr;    // into file.viewers while open
  int set = 0;                      // 0-based
  int hit = 0;
  // Per hit id, frames left of a highlight fading out after the pointer left.
  int highlightFade[kViewHitIds] = {};
  int hidden = 0;                   // the interface is hidden (HIDE)
  int seenCount = 0, definedCount = 0;
  ViewPicture page, highlighted, pointed, caption, perStrip, sabunStrip, plate, plate2;
  PictureShow show;
  // Type 4.
  ViewFigure figures[3];            // left, centre, right; the single figure is [0]
  int axis = 0;                     // 1 left, 2 centre, 3 right; 0 a single figure
  int backgroundIndex = 0;
  int hide = 0;                     // F: 0 shown .. 100 hidden
  ViewPicture labels[4];
  ViewPicture charview[kCharviewPictures];  // see kCharviewImages
  ViewPicture dark;                 // the CHR_DARK overlay
  // Scroll mode: the tall figure's top (h - its height .. 0) and a drag
  // begun on the screen (1 pressed, 2 following the pointer).
  int scrollOffset = 0;
  int drag = 0, dragStartY = 0;
  int textWindow = 0;               // the message file's window is shown
  int64_t messageStamp = -2;        // of the text shown: -1 the explanation, -2 none yet
  std::vector<ViewPicture> trackTitles;
  int track = 0;

  // Where the story stood when the viewer opened.
  std::string background;
  std::string script;
  int position = 0;
  // The recollection replay started from the gallery.
  int replayFromGallery = 0;
  int replayBlockDepth = 0;
};
extern ViewState gView;

// ---- Gallery flags -------------------------------------------------------------
// Start-up: reads "_view" and lists the pictures of every type 0 viewer.
void RegisterGalleryImages();
// The story showed name (or GRA_ENTRY named it): its gallery flag and E998.
void MarkImageSeen(const std::string& name);
bool GalleryFlag(int n);
void SetGalleryFlag(int n, bool on);
// SEENFLAG: the pictures from first to last of the list, both included;
// false (nothing changed) when either is missing or last comes first.
bool SetSeenRange(const std::string& first, const std::string& last, bool on);
// FULLOPEN: every picture of every type 0 entry and the E flag of every
// scene entry.
void UnlockAllScenes();
// A picture name without its show marker, upper-cased; *marker gets the
// marker's kind (0 none, 1 up, 2 down, 3 right, 4 left, 5 own size,
// 6 fit width, 7 the plain circle).
std::string StripViewMarker(const std::string& name, int* marker = nullptr);
// Reads the lines of "_view" (as the compiler keeps a data script).
void ParseViewFile(const std::vector<std::string>& lines, ViewFile* out);

// ---- The viewer (GameState 5) ---------------------------------------------------
// 0 opened; 1 nothing opens. resumePosition is where slot 0 goes on after.
int OpenViewer(int n, int resumePosition);
void CloseViewer();
void ViewerHitTest();
// bit 0 left, bit 1 right.
void ViewerClick(int buttons);
int ViewerWheel(int notches);
void ViewerFrame();
void DrawViewer();
void DrawViewerPage();
// The character viewer's text window: "メッセージ.txt" of the game folder,
// its first line as the name plate and the rest as the window's text, or an
// explanation when it is missing. checkOnly: only when the file is newer
// than the text shown. True when the window's text was set.
bool ShowMessageFile(bool checkOnly);

// ---- Recollection ---------------------------------------------------------------
// Starts target ("SCRIPT" or "SCRIPT.LABEL") one call level deep with
// S1 = 2; 0 when the script exists.
int StartRecollection(const std::string& target, bool fromGallery);
void EndRecollection();
// The player's "回想終了": the type 8 question, whose yes ends the replay.
void AskEndRecollection();

// ---- Script commands -----------------------------------------------------------
// VIEWER n (yields).
void ViewerCommand(int n, int resumePosition);
void GraEntryCommand(const std::string& name);
void SeenFlagCommand(int set, const std::string& first, const std::string& last);
void UnlockWholeGallery();

void ResetView();
