// A user interface for tests: it records every call in order and answers questions from a queue.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/user_interface.h"

class ScriptedUserInterface : public UserInterface {
 public:
  struct Line {
    std::string text;
    int kind;
    bool popup;
  };
  struct Box {
    std::string text, caption;
    BoxIcon icon;
    bool question;
  };

  void LogMessage(std::string_view text, int kind, bool popup) override;
  void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon, QuietRule rule) override;
  bool AskOkCancel(std::string_view text, std::string_view caption, BoxIcon icon, QuietRule rule) override;
  void ShowWaitingPanel(std::string_view text, bool animate, int step) override;
  bool UpdateWaitingPanel(std::string_view text, int percent) override;
  void HideWaitingPanel() override;
  void SetProgramStatus(std::string_view text) override;
  void SetProgramProgress(int percent) override;
  void PumpMessages() override;
  bool IsQuiet() const override;

  // Answers for the next questions, in order; with none left a question is answered OK.
  void QueueAnswers(std::initializer_list<bool> answers);
  void SetQuiet(bool quiet);

  std::vector<Line> Lines() const;
  std::vector<Box> Boxes() const;  // the boxes and questions that were shown
  // Every call as one text, in order ("log 5 0 text", "box Error text", "panel.show text", ...).
  std::vector<std::string> Calls() const;
  int Pumps() const;

 private:
  void Note(std::string call);

  mutable std::mutex mutex_;  // workers log too
  std::vector<Line> lines_;
  std::vector<Box> boxes_;
  std::vector<std::string> calls_;
  std::deque<bool> answers_;
  bool quiet_ = false;
  bool panelShown_ = false;
  int pumps_ = 0;
};
