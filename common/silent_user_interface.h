// A user interface that shows nothing: quiet from the start, so every question counts as answered
// OK. For programs without a window (benchmarks, fuzzing); derive from it to see the log lines.
#pragma once

#include "common/presenting_user_interface.h"

class SilentUserInterface : public PresentingUserInterface {
 public:
  SilentUserInterface() { SetQuiet(true); }
  void ShowWaitingPanel(std::string_view, bool, int) override {}
  bool UpdateWaitingPanel(std::string_view, int) override { return true; }
  void HideWaitingPanel() override {}
  void SetProgramStatus(std::string_view) override {}
  void SetProgramProgress(int) override {}
  void PumpMessages() override {}

 protected:
  void PresentLine(std::string_view, int, bool) override {}
  bool PresentBox(std::string_view, std::string_view, BoxIcon, bool) override { return true; }
};
