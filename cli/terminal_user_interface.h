// The user interface of the command-line tool: log lines on standard error with their kind, the
// waiting panel and the program bar as one progress line (redrawn in place on a terminal, a few
// plain lines in a pipe), and questions answered on the terminal, by --yes, or refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/presenting_user_interface.h"

class TerminalUserInterface : public PresentingUserInterface {
 public:
  // err: where lines and progress go; terminal: it is one (progress redrawn in place, questions
  // asked); yes: every question is answered OK; quiet: only errors and warnings are written.
  TerminalUserInterface(std::FILE *err, std::FILE *in, bool terminal, bool yes, bool quiet);

  void ShowWaitingPanel(std::string_view text, bool animate, int step) override;
  bool UpdateWaitingPanel(std::string_view text, int percent) override;
  void HideWaitingPanel() override;
  void SetProgramStatus(std::string_view text) override;
  void SetProgramProgress(int percent) override;
  void PumpMessages() override {}

  // The error lines written so far (kinds 5 and 6), for the JSON report.
  const std::vector<std::string> &Errors() const { return errors_; }
  // Whether a line starting with prefix was logged since line number from.
  bool Logged(const std::string &prefix, std::size_t from = 0) const;
  // The rest of the last line since from that starts with prefix; empty when none.
  std::string After(const std::string &prefix, std::size_t from = 0) const;
  // The bytes the program bar stands for, so that it can show the rate; 0 for none.
  void SetWorkBytes(std::uint64_t bytes) { workBytes_ = bytes; }
  std::size_t LineCount() const { return lines_.size(); }
  // A question was declined, or could not be asked.
  bool Declined() const { return declined_; }

 protected:
  void PresentLine(std::string_view text, int kind, bool popup) override;
  bool PresentBox(std::string_view text, std::string_view caption, BoxIcon icon, bool question) override;

 private:
  void Progress(int percent);
  void EndProgress();

  std::FILE *err_;
  std::FILE *in_;
  bool terminal_;
  bool yes_;
  bool quiet_;
  std::string task_;  // what the progress line is about
  int shown_ = -1;    // the last percent written
  bool progressOpen_ = false;
  std::chrono::steady_clock::time_point started_;
  std::vector<std::string> errors_;
  std::vector<std::string> lines_;
  bool declined_ = false;
  std::uint64_t workBytes_ = 0;
};
