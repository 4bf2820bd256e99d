// Sprite and background rule tables: the rule scripts "_sprset" and
// "_bgset" expanded once at start-up into flat lists of "#NAME" entries,
// each followed by its image lines ("image" or "image,x,y").
#pragma once

#include <string>
#include <vector>

constexpr int kRuleSprites = 0;
constexpr int kRuleBackgrounds = 1;
constexpr int kRuleMaxBody = 100;
constexpr int kRuleMaxItems = 300;   // FACE, PARTS and PARTS2 each

struct RulesState {
  std::vector<std::string> lists[2];   // rule lists by kind
  std::vector<std::string> names[2];   // "#" lines other than the section heads, up to "#END"
};
extern RulesState gRules;

void ResetRules();
// Builds the rule list of `kind` from the rule script's lines (the first
// line is not examined), replacing its content, and then its name list.
void ExpandRuleScript(const std::vector<std::string>& lines, int kind);
// Whether the "#" name is one of the sprite or background rule names.
bool IsRuleName(const std::string& name);
// Index of the line equal to the upper-cased "#" name, or -1.
int FindRule(int kind, const std::string& name);
// The image lines of the entry at `index`, at most maxLines.
std::vector<std::string> RuleImageLines(int kind, int index, int maxLines);
