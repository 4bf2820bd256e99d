/*
 * Keeps the debug panes in memory and, when their switches are on, copies of the error and
 * sequence lines for writing out at exit. AppendDebugLog adds a line to a pane, moves the pane's
 * view to show it, and mirrors it into the matching file list. EnableDebugLogFiles empties both
 * file lists, so lines added before it is called are not kept. SaveDebugLogs writes the lists that
 * are switched on.
 */
#include "interpreter/debug.h"

#include "platform/fs.h"

DebugState gDebug;

void ResetDebug() { gDebug = DebugState{}; }

void EnableDebugLogFiles(bool errors, bool sequence) {
  gDebug.errorFileOn = errors;
  gDebug.sequenceFileOn = sequence;
  gDebug.errorFile.clear();
  gDebug.sequenceFile.clear();
  gDebug.errorFileDropped = 0;
  gDebug.sequenceFileDropped = 0;
}

namespace {

// Appends a line, letting the oldest fifth go once the list is full.
void AppendBounded(std::vector<std::string>* lines, const std::string& line, size_t* dropped) {
  // When the list is full, 10000 lines, the oldest 2000 are erased before the new line goes in,
  // leaving 8001.
  if (lines->size() >= kDebugLogMaxLines) {
    const size_t n = kDebugLogMaxLines / 5;
    lines->erase(lines->begin(), lines->begin() + static_cast<long>(n));
    if (dropped) *dropped += n;
  }
  lines->push_back(line);
}

}  // namespace

void AppendDebugLog(int pane, const std::string& sjisLine) {
  if (pane < 0 || pane >= kDebugPanes) return;
  DebugPane& p = gDebug.panes[pane];
  // The error pane keeps its newest lines; the others are trimmed sooner.
  if (pane == kDebugPaneErrors) {
    AppendBounded(&p.lines, sjisLine, nullptr);
  } else {
    // Once a pane has 101 lines, its 20 oldest are dropped before the new line is added.
    if (p.lines.size() > 100) p.lines.erase(p.lines.begin(), p.lines.begin() + 20);
    p.lines.push_back(sjisLine);
  }
  p.lastAdded = static_cast<int>(p.lines.size()) - 1;
  // With lastAdded at 25, firstVisible becomes 6, so rows 6 to 25 fill the 20 visible rows.
  p.firstVisible = p.lastAdded >= kDebugPaneRows ? p.lastAdded - kDebugPaneRows + 1 : 0;
  if (pane == kDebugPaneErrors && gDebug.errorFileOn) AppendBounded(&gDebug.errorFile, sjisLine, &gDebug.errorFileDropped);
  if (pane == kDebugPaneSequence && gDebug.sequenceFileOn)
    AppendBounded(&gDebug.sequenceFile, sjisLine, &gDebug.sequenceFileDropped);
}

namespace {

bool WriteLines(const std::string& path, const std::vector<std::string>& lines, size_t dropped) {
  std::string text;
  if (dropped > 0) text = "(" + std::to_string(dropped) + " earlier lines left out)";
  for (size_t i = 0; i < lines.size(); ++i) {
    // The note about dropped lines takes the first line of the file. Lines are joined by newlines,
    // and none follows the last line.
    if (i || dropped > 0) text += "\n";
    text += lines[i];
  }
  return kit::WriteFileAtomic(path, text.data(), text.size());
}

}  // namespace

int SaveDebugLogs(const std::string& dir) {
  std::string prefix = dir.empty() ? std::string() : dir + "/";
  int status = 0;
  // Both files are attempted even when the first write fails, and either failure gives -1.
  if (gDebug.errorFileOn && !WriteLines(prefix + "_LOG_ERR.TXT", gDebug.errorFile, gDebug.errorFileDropped))
    status = -1;
  if (gDebug.sequenceFileOn &&
      !WriteLines(prefix + "_LOG_SEQ.TXT", gDebug.sequenceFile, gDebug.sequenceFileDropped))
    status = -1;
  return status;
}
