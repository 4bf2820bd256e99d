/*
 * Reads a text script of timed input events and turns it into an ordered list of InputEvent
 * records. LoadInputScript passes each file line to ParseInputLine. ParseInputLine splits the line
 * with NextToken and RestOfLine, then checks the verb's arguments. Bad lines are reported and
 * skipped. ExpandInputEvents then rewrites the click, right-click and key shorthands into press
 * and release pairs and stable-sorts everything by frame. Each event reuses x and y per verb,
 * holding coordinates, a button bit, a scan code or wheel units.
 */
#include "platform/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace kit {

namespace {

// Splits off the next whitespace-separated token; "" at the end or at a
// comment.
std::string NextToken(const std::string& line, size_t* pos) {
  // A "#" only opens a comment where a token would begin, so "a#b" comes back whole as one token.
  size_t p = *pos;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  if (p >= line.size() || line[p] == '#') {
    *pos = line.size();
    return {};
  }
  size_t start = p;
  while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
  *pos = p;
  return line.substr(start, p - start);
}

// The rest of the line without surrounding blanks and without a trailing
// comment (a "#" that starts a token).
std::string RestOfLine(const std::string& line, size_t pos) {
  size_t start = line.find_first_not_of(" \t", pos);
  if (start == std::string::npos) return {};
  size_t end = line.size();
  // The scan starts after the first character, so a leading "#" stays in the text: "text #tag"
  // keeps "#tag", while "text hi # note" gives "hi".
  for (size_t p = start + 1; p < line.size(); ++p) {
    if (line[p] == '#' && (line[p - 1] == ' ' || line[p - 1] == '\t')) {
      end = p;
      break;
    }
  }
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  return line.substr(start, end - start);
}

// Accepts only a complete base-10 number within [lo, hi]. Trailing characters, overflow or a value
// out of range return false and leave *out unchanged.
bool ParseInt(const std::string& token, long lo, long hi, int* out) {
  if (token.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(token.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// These bit values agree with the 1 and 2 that ExpandInputEvents writes for Click and RightClick.
bool ParseButton(const std::string& token, int* bit) {
  if (token == "left") *bit = 1;
  else if (token == "right") *bit = 2;
  else if (token == "middle") *bit = 4;
  else return false;
  return true;
}

// Coordinates may range from -1048576 to 1048576.
constexpr long kCoordLimit = 1 << 20;

}  // namespace

int ParseInputLine(const std::string& rawLine, InputEvent* event, std::string* error) {
  std::string line = rawLine;
  // Dropping a trailing carriage return lets CRLF files parse like LF files.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t pos = 0;
  std::string frameToken = NextToken(line, &pos);
  if (frameToken.empty()) return 0;

  InputEvent ev;
  // The upper bound is max-1 so that the frame+1 release added in ExpandInputEvents cannot
  // overflow.
  if (!ParseInt(frameToken, 0, std::numeric_limits<int>::max() - 1, &ev.frame)) {
    *error = "frame number expected, got \"" + frameToken + "\"";
    return -1;
  }
  std::string verb = NextToken(line, &pos);
  if (verb.empty()) {
    *error = "verb missing";
    return -1;
  }

  std::vector<std::string> args;
  // These verbs take the rest of the line as one string, keeping inner spaces. Their args vector
  // stays empty, so they never go through wantArgs.
  bool takesText = verb == "drop" || verb == "screenshot" || verb == "text" || verb == "compose" || verb == "menu";
  if (takesText) {
    ev.text = RestOfLine(line, pos);
    if (ev.text.empty()) {
      *error = verb + (verb == "screenshot" || verb == "drop" ? " needs a path" : " needs a text");
      return -1;
    }
  } else {
    for (std::string t = NextToken(line, &pos); !t.empty(); t = NextToken(line, &pos)) args.push_back(t);
  }
  // For example, "click 5" fails with "click takes 2 arguments".
  auto wantArgs = [&](size_t n) {
    if (args.size() == n) return true;
    *error = verb + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
    return false;
  };

  if (verb == "click" || verb == "rclick" || verb == "move") {
    if (!wantArgs(2)) return -1;
    if (!ParseInt(args[0], -kCoordLimit, kCoordLimit, &ev.x) ||
        !ParseInt(args[1], -kCoordLimit, kCoordLimit, &ev.y)) {
      *error = verb + ": bad coordinates";
      return -1;
    }
    ev.verb = verb == "click" ? InputVerb::Click : verb == "rclick" ? InputVerb::RightClick : InputVerb::Move;
  } else if (verb == "down" || verb == "up") {
    if (!wantArgs(1)) return -1;
    if (!ParseButton(args[0], &ev.x)) {
      *error = verb + ": button must be left, right or middle";
      return -1;
    }
    ev.verb = verb == "down" ? InputVerb::Down : InputVerb::Up;
  } else if (verb == "wheel") {
    if (!wantArgs(1)) return -1;
    errno = 0;
    char* end = nullptr;
    double notches = std::strtod(args[0].c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(notches) || std::fabs(notches) > 10000.0) {
      *error = "wheel: bad notch count \"" + args[0] + "\"";
      return -1;
    }
    ev.verb = InputVerb::Wheel;
    // Notches become 1/120 units, so "0.5" gives 60 and "-2" gives -240. The 10000-notch cap keeps
    // the product well inside int.
    ev.y = static_cast<int>(std::lround(notches * 120.0));
  } else if (verb == "key" || verb == "keydown" || verb == "keyup") {
    if (!wantArgs(1)) return -1;
    if (!ParseInt(args[0], 0, 255, &ev.x)) {
      *error = verb + ": scan code 0..255 expected";
      return -1;
    }
    ev.verb = verb == "key" ? InputVerb::Key : verb == "keydown" ? InputVerb::KeyDown : InputVerb::KeyUp;
  } else if (verb == "drop") {
    ev.verb = InputVerb::Drop;
  } else if (verb == "text") {
    ev.verb = InputVerb::Text;
  } else if (verb == "compose") {
    ev.verb = InputVerb::Compose;
  } else if (verb == "menu") {
    ev.verb = InputVerb::Menu;
  } else if (verb == "screenshot") {
    ev.verb = InputVerb::Screenshot;
  } else if (verb == "quit") {
    if (!wantArgs(0)) return -1;
    ev.verb = InputVerb::Quit;
  } else {
    *error = "unknown verb \"" + verb + "\"";
    return -1;
  }
  *event = ev;
  return 1;
}

std::vector<InputEvent> ExpandInputEvents(const std::vector<InputEvent>& events) {
  std::vector<InputEvent> out;
  out.reserve(events.size() * 2);
  for (const InputEvent& ev : events) {
    InputEvent e = ev;
    switch (ev.verb) {
      case InputVerb::Click:
      case InputVerb::RightClick: {
        // Move and Down keep the scripted frame, and Up goes one frame later. Down also zeroes y,
        // which otherwise held the click's y.
        int bit = ev.verb == InputVerb::Click ? 1 : 2;
        e.verb = InputVerb::Move;
        out.push_back(e);
        e.verb = InputVerb::Down;
        e.x = bit;
        e.y = 0;
        out.push_back(e);
        e.verb = InputVerb::Up;
        e.frame = ev.frame + 1;
        out.push_back(e);
        break;
      }
      case InputVerb::Key:
        e.verb = InputVerb::KeyDown;
        out.push_back(e);
        e.verb = InputVerb::KeyUp;
        e.frame = ev.frame + 1;
        out.push_back(e);
        break;
      default:
        out.push_back(e);
    }
  }
  // A stable sort keeps file order within a frame. For example, the Up from "5 click" sorts into
  // frame 6 ahead of a later "6 key" line's events.
  std::stable_sort(out.begin(), out.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
  return out;
}

bool LoadInputScript(const std::string& path, std::vector<InputEvent>* events) {
  // The output is cleared first, so an unreadable file returns false with an empty list.
  events->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<InputEvent> parsed;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    InputEvent ev;
    std::string error;
    int r = ParseInputLine(line, &ev, &error);
    if (r > 0) {
      parsed.push_back(ev);
    } else if (r < 0) {
      // Blank and comment lines (r == 0) are skipped without a message.
      std::fprintf(stderr, "tavo: %s:%d: %s; line skipped\n", path.c_str(), lineNumber, error.c_str());
    }
  }
  *events = ExpandInputEvents(parsed);
  return true;
}

}  // namespace kit
