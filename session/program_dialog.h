// The program dialog without its window: what it shows when it opens and after Browse, the checks
// of Start and the run it starts, and Cancel. The window's dialog shows a ProgramDialogState and
// hands the controls' values back in it.
#pragma once

#include <functional>
#include <string>

#include "session/file_commands.h"

class AppContext;

struct ProgramDialogState {
  std::string title;  // "Download [ %s ]"
  std::string path;
  std::string startText;
  bool startEditable = true;
  std::string status;
  bool voltageNote = false;  // the supply could not be measured: check the voltage in the settings
  bool checksumBoxEnabled = true;
  bool radiosEnabled = false;
  bool verifyWhile = true;
  bool resetBox = false;
  bool checksumBox = false;
  bool skipErase = false;
  bool skipProtection = false;
};

class ProgramDialog {
 public:
  explicit ProgramDialog(AppContext &context) : context_(context) {}

  // The state of a fresh opening; false when no file holds data (the dialog then closes as after
  // a run, and the box has said why).
  bool Open(ProgramDialogState &state);
  // Browse opened another file: the state shows it.
  void Browse(ProgramDialogState &state, FileCommandView &files);
  // Start: false keeps the dialog open (no target, or a start outside the external memory);
  // true after a run, whatever its result. beforeRun runs once the checks have passed.
  bool Start(ProgramDialogState &state, const std::function<void()> &beforeRun = {});
  // The run Start starts; ProgramFile's result.
  bool StartProgramming(ProgramDialogState &state);
  // Cancel: a run in progress stops at its next look at the cancel flag.
  void Cancel(const ProgramDialogState &state);
  // The two boxes a run leaves usable: taken at each status update.
  void TakeRunBoxes(const ProgramDialogState &state);

 private:
  void ShowFile(ProgramDialogState &state, bool browsed);
  void TakeValues(const ProgramDialogState &state);

  AppContext &context_;
};
