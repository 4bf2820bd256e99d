// Debug logs for script writers: five panes in memory, the error and
// sequence log files written at exit, DBG_MODE and WATCH state.
#pragma once

#include <string>
#include <vector>

constexpr int kDebugPanes = 5;
constexpr int kDebugPaneErrors = 1;
constexpr int kDebugPaneSequence = 4;

struct DebugPane {
  std::vector<std::string> lines;   // Shift-JIS
  int firstVisible = 0;
  int lastAdded = -1;
};

struct DebugState {
  DebugPane panes[kDebugPanes];
  bool errorFileOn = false;         // TV_LOG_ERR at start-up
  bool sequenceFileOn = false;      // TV_LOG_SEQ at start-up
  std::vector<std::string> errorFile;
  std::vector<std::string> sequenceFile;
};
extern DebugState gDebug;

// Lines a pane shows at once; the view follows the line added last.
constexpr int kDebugPaneRows = 20;

void ResetDebug();
// Creates the file lists whose switches are on.
void EnableDebugLogFiles(bool errors, bool sequence);
void AppendDebugLog(int pane, const std::string& sjisLine);
// Writes "_LOG_ERR.TXT" and "_LOG_SEQ.TXT" into dir (current directory when
// empty), each only when its list exists. Returns 0, or -1 when a write failed.
int SaveDebugLogs(const std::string& dir = "");
