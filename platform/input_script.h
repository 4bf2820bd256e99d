// Scripted input for headless runs: one event per line, "FRAME VERB ARGS".
//
//   click X Y | rclick X Y     move there, press, release one frame later
//   move X Y                   pointer to game-screen pixel X, Y
//   down B | up B              B = left, right or middle
//   wheel N                    notches: above 0 towards the screen (up, away
//                              from the player), below 0 towards the player;
//                              a fraction ("0.5") adds part of a notch
//   key CODE                   press scan code CODE, release one frame later
//   keydown CODE | keyup CODE
//   drop PATH                  the rest of the line is the path
//   text STRING                UTF-8 text committed as an input method
//                              delivers it (the rest of the line)
//   compose STRING             uncommitted composition text (the rest of
//                              the line; committed text clears it)
//   menu ITEM                  choose the window-menu item ITEM (UTF-8, the
//                              rest of the line), when it is there and enabled
//   screenshot FILE.png        the back buffer when frame FRAME is presented
//   quit                       PumpMessages returns -1 from then on
//
// A token starting with "#" begins a comment. Frames count presents: the
// events of frame F take effect once F frames have been presented (frame 0
// at StartKit), so the game's input reads during frame F see them.
#pragma once

#include <string>
#include <vector>

namespace kit {

enum class InputVerb {
  Move, Down, Up, Wheel, KeyDown, KeyUp, Drop, Screenshot, Quit, Text, Compose, Menu,
  Click, RightClick, Key,  // shorthands, expanded by ExpandInputEvents
};

struct InputEvent {
  int frame = 0;
  InputVerb verb = InputVerb::Quit;
  int x = 0;          // move/click: x; down/up: button bit; key: scan code
  int y = 0;          // move/click: y; wheel: 1/120 notches
  std::string text;   // drop, screenshot
};

// Parses one line. Returns 1 for an event, 0 for a blank or comment line,
// -1 for a bad line with *error saying why.
int ParseInputLine(const std::string& line, InputEvent* event, std::string* error);

// Turns the shorthands into presses and releases and orders the events by
// frame, keeping file order within a frame.
std::vector<InputEvent> ExpandInputEvents(const std::vector<InputEvent>& events);

// Reads a script file; bad lines are reported on stderr once each (with the
// line number) and skipped. False when the file cannot be read.
bool LoadInputScript(const std::string& path, std::vector<InputEvent>* events);

}  // namespace kit
