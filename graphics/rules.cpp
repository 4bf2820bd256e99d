/*
 * Turns the sprite and background rule scripts into flat lists of "#NAME" entries, each followed
 * by its image lines. Expansion reads the script one line at a time: PREFIX sets the name and
 * image prefixes, "{" starts a block, BODY, FACE, PARTS and PARTS2 lines fill item lists, and "}"
 * writes out every combination of those items. Lines outside a block are copied through unchanged.
 * ExpandRuleScript stores the result and its list of names, and FindRule and RuleImageLines then
 * look up an entry and the lines under it.
 */
#include "graphics/rules.h"

#include "util/sub.h"

RulesState gRules;

namespace {

// A remark cut off after its field leaves the blanks before it; an image
// name with a trailing blank would never be found.
std::string Field(const std::string& line, int n) {
  std::string f = TextField(line, n);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
  return f;
}

// One collected item line: field 1 is the name, field 2 the image, and fields 3 and 4 the offset.
struct RuleItem {
  std::string name, image;
  int x = 0, y = 0;
};

struct Expansion {
  // The prefixes last across blocks until the next PREFIX line, while the four lists are emptied
  // at each "{".
  std::string namePrefix, imagePrefix;
  bool inBlock = false;
  std::vector<RuleItem> body, face, parts, parts2;
  std::vector<std::string> out;

  std::string ImageLine(const RuleItem& it) const {
    std::string line = imagePrefix + it.image;
    // The offset is written only when it is not zero: image "X" at 10,0 gives "X,10,0", and at 0,0
    // gives just "X".
    if (it.x != 0 || it.y != 0) line += "," + std::to_string(it.x) + "," + std::to_string(it.y);
    return line;
  }

  void Clear() {
    body.clear();
    face.clear();
    parts.clear();
    parts2.clear();
  }

  // Writes the cross product of the lists. With prefix "CH_", body "A" and faces "1" and "2", and
  // no parts, this gives "#CH_A1" and "#CH_A2", each followed by the body's image line and then
  // that face's image line.
  void Expand() {
    for (const RuleItem& b : body) {
      std::string n = "#" + namePrefix + b.name;
      std::string bl = ImageLine(b);
      if (!face.empty()) {
        for (const RuleItem& f : face) {
          if (parts.empty()) {
            out.insert(out.end(), {n + f.name, bl, ImageLine(f)});
            continue;
          }
          for (const RuleItem& p : parts) {
            if (parts2.empty()) {
              out.insert(out.end(), {n + f.name + p.name, bl, ImageLine(f)});
              // Unlike the faceless case below, a part with an empty image adds no image line
              // here.
              if (!p.image.empty()) out.push_back(ImageLine(p));
              continue;
            }
            for (const RuleItem& q : parts2) {
              out.insert(out.end(), {n + f.name + p.name + q.name, bl, ImageLine(f)});
              if (!p.image.empty()) out.push_back(ImageLine(p));
              if (!q.image.empty()) out.push_back(ImageLine(q));
            }
          }
        }
      } else {
        // Without faces every part gives an entry, its image line kept even
        // when the image is empty.
        for (const RuleItem& p : parts) out.insert(out.end(), {n + p.name, bl, ImageLine(p)});
      }
    }
  }

  // Appends to a collected list within its limit; a block past the limits
  // is cut rather than refused.
  static void Collect(std::vector<RuleItem>* list, size_t limit, const std::string& line) {
    if (list->size() >= limit) return;
    RuleItem it;
    it.name = Field(line, 1);
    it.image = Field(line, 2);
    it.x = FieldNumber(line, 3);
    it.y = FieldNumber(line, 4);
    list->push_back(it);
  }

  void Line(const std::string& raw) {
    std::string line = UpperAscii(raw);
    // A line containing "//" anywhere is dropped whole. Upper-casing it first makes the keyword
    // tests below ignore case.
    if (line.empty() || line.find("//") != std::string::npos || line[0] == ';') return;
    if (line[0] == '{') {
      Clear();
      inBlock = true;
      return;
    }
    if (line[0] == '}') {
      Expand();
      inBlock = false;
      return;
    }
    // The keywords match anywhere in the line. PREFIX and item lines are never copied to the
    // output, and item lines are collected even outside a block, where they wait for the next "}".
    // Other lines inside a block are dropped.
    if (line.find("PREFIX:") != std::string::npos) {
      namePrefix = Field(line, 1);
      imagePrefix = Field(line, 2);
    } else if (line.find("BODY:") != std::string::npos) {
      Collect(&body, kRuleMaxBody, line);
    } else if (line.find("FACE:") != std::string::npos) {
      Collect(&face, kRuleMaxItems, line);
    } else if (line.find("PARTS:") != std::string::npos) {
      Collect(&parts, kRuleMaxItems, line);
    } else if (line.find("PARTS2:") != std::string::npos) {
      Collect(&parts2, kRuleMaxItems, line);
    } else if (!inBlock) {
      out.push_back(line);
    }
  }
};

}  // namespace

void ResetRules() { gRules = RulesState{}; }

void ExpandRuleScript(const std::vector<std::string>& lines, int kind) {
  if (kind != kRuleSprites && kind != kRuleBackgrounds) return;
  Expansion e;
  // Starts at index 1 because the first line of the script is not read.
  for (size_t i = 1; i < lines.size(); ++i) e.Line(lines[i]);
  gRules.lists[kind] = std::move(e.out);

  const char* head = kind == kRuleSprites ? "#RULE_SPR" : "#RULE_BG";
  const std::string head2 = std::string(head) + "2";
  std::vector<std::string>& names = gRules.names[kind];
  names.clear();
  // The section heads and any "#" lines after "#END" stay out of the names, but FindRule still
  // searches the whole list.
  for (const std::string& l : gRules.lists[kind]) {
    if (l == "#END") break;
    if (!l.empty() && l[0] == '#' && l != head && l != head2) names.push_back(l);
  }
}

bool IsRuleName(const std::string& name) {
  const std::string key = UpperAscii(name);
  for (const std::vector<std::string>& names : gRules.names) {
    for (const std::string& n : names)
      if (n == key) return true;
  }
  return false;
}

int FindRule(int kind, const std::string& name) {
  if (kind != kRuleSprites && kind != kRuleBackgrounds) return -1;
  std::string key = UpperAscii(name);
  const std::vector<std::string>& list = gRules.lists[kind];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == key) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> RuleImageLines(int kind, int index, int maxLines) {
  std::vector<std::string> out;
  if (kind != kRuleSprites && kind != kRuleBackgrounds) return out;
  const std::vector<std::string>& list = gRules.lists[kind];
  if (index < 0) return out;
  // Stops at the next "#" entry or after maxLines lines. An index past the end of the list gives
  // an empty result.
  for (size_t i = static_cast<size_t>(index) + 1; i < list.size() && static_cast<int>(out.size()) < maxLines; ++i) {
    if (!list[i].empty() && list[i][0] == '#') break;
    out.push_back(list[i]);
  }
  return out;
}
