// A user interface that shows nothing: every question counts as answered OK, as in quiet mode.
// For programs without a window (benchmarks, fuzzing); derive from it to see the log lines.
#pragma once

#include "common/user_interface.h"

class SilentUserInterface : public UserInterface {
 public:
  void LogMessage(std::string_view, int, bool) override {}
  void ShowMessageBox(std::string_view, std::string_view, BoxIcon, QuietRule) override {}
  bool AskOkCancel(std::string_view, std::string_view, BoxIcon, QuietRule) override { return true; }
  void ShowWaitingPanel(std::string_view, bool, int) override {}
  bool UpdateWaitingPanel(std::string_view, int) override { return true; }
  void HideWaitingPanel() override {}
  void SetProgramStatus(std::string_view) override {}
  void SetProgramProgress(int) override {}
  void PumpMessages() override {}
  bool IsQuiet() const override { return true; }
};
