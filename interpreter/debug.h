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
  // Oldest lines let go to keep the error pane and the files bounded.
  size_t errorFileDropped = 0;
  size_t sequenceFileDropped = 0;
};
extern DebugState gDebug;

// Lines a pane shows at once; the view follows the line added last.
constexpr int kDebugPaneRows = 20;
// A script that loops through errors or jumps without end must not grow the
// logs without end: the error pane and each file list keep at most this many
// of their newest lines (older ones go in blocks of a fifth), and a written
// file says how many it left out.
constexpr size_t kDebugLogMaxLines = 10000;

void ResetDebug();
// Creates the file lists whose switches are on.
void EnableDebugLogFiles(bool errors, bool sequence);
void AppendDebugLog(int pane, const std::string& sjisLine);
// Writes "_LOG_ERR.TXT" and "_LOG_SEQ.TXT" into dir (current directory when
// empty), each only when its list exists. Returns 0, or -1 when a write failed.
int SaveDebugLogs(const std::string& dir = "");
