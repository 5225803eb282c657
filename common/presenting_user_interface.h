// The rules every user interface follows, in one place: while quiet, no box is shown and every
// question counts as answered OK (except the boxes that must be shown even then); a log line that
// asks for a box gets it first and the line after; and a box is shown only on the thread that may
// show one. A front end derives from this and only presents: a line, a box.
#pragma once

#include <atomic>
#include <string_view>

#include "common/user_interface.h"

class PresentingUserInterface : public UserInterface {
 public:
  void LogMessage(std::string_view text, int kind, bool popup) final;
  void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon, QuietRule rule) final;
  bool AskOkCancel(std::string_view text, std::string_view caption, BoxIcon icon, QuietRule rule) final;

  // The process's quiet flag (the automatic mode sets it); its only home.
  bool IsQuiet() const final { return quiet_.load(); }
  void SetQuiet(bool quiet) { quiet_.store(quiet); }

 protected:
  // Whether the calling thread may show a box. Off it, a line is still presented (the front end
  // carries it where it belongs), a box is dropped and a question counts as answered OK.
  virtual bool MayShowBoxes() const { return true; }
  // One log line; popup tells what the caller asked for: its box, if shown, came first.
  virtual void PresentLine(std::string_view text, int kind, bool popup) = 0;
  // One box; true for OK. A box that is no question returns true.
  virtual bool PresentBox(std::string_view text, std::string_view caption, BoxIcon icon, bool question) = 0;

 private:
  std::atomic<bool> quiet_{false};
};
