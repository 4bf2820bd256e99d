#include "interpreter/debug.h"

#include "platform/fs.h"

DebugState gDebug;

void ResetDebug() { gDebug = DebugState{}; }

void EnableDebugLogFiles(bool errors, bool sequence) {
  gDebug.errorFileOn = errors;
  gDebug.sequenceFileOn = sequence;
  gDebug.errorFile.clear();
  gDebug.sequenceFile.clear();
}

void AppendDebugLog(int pane, const std::string& sjisLine) {
  if (pane < 0 || pane >= kDebugPanes) return;
  DebugPane& p = gDebug.panes[pane];
  // The error pane keeps everything; the others are trimmed so that a long
  // session does not grow them without end.
  if (pane != kDebugPaneErrors && p.lines.size() > 100) p.lines.erase(p.lines.begin(), p.lines.begin() + 20);
  p.lines.push_back(sjisLine);
  p.lastAdded = static_cast<int>(p.lines.size()) - 1;
  p.firstVisible = p.lastAdded >= kDebugPaneRows ? p.lastAdded - kDebugPaneRows + 1 : 0;
  if (pane == kDebugPaneErrors && gDebug.errorFileOn) gDebug.errorFile.push_back(sjisLine);
  if (pane == kDebugPaneSequence && gDebug.sequenceFileOn) gDebug.sequenceFile.push_back(sjisLine);
}

namespace {

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\n";
    text += lines[i];
  }
  return kit::WriteFileAtomic(path, text.data(), text.size());
}

}  // namespace

int SaveDebugLogs(const std::string& dir) {
  std::string prefix = dir.empty() ? std::string() : dir + "/";
  int status = 0;
  if (gDebug.errorFileOn && !WriteLines(prefix + "_LOG_ERR.TXT", gDebug.errorFile)) status = -1;
  if (gDebug.sequenceFileOn && !WriteLines(prefix + "_LOG_SEQ.TXT", gDebug.sequenceFile)) status = -1;
  return status;
}
