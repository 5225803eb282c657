// A user interface for tests: it records every call in order and answers questions from a queue.
// The quiet rule and the order of box and line are the shared base's.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/presenting_user_interface.h"

class ScriptedUserInterface : public PresentingUserInterface {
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

  void ShowWaitingPanel(std::string_view text, bool animate, int step) override;
  bool UpdateWaitingPanel(std::string_view text, int percent) override;
  void HideWaitingPanel() override;
  void SetProgramStatus(std::string_view text) override;
  void SetProgramProgress(int percent) override;
  void PumpMessages() override;

  // Answers for the next questions, in order; with none left a question is answered OK.
  void QueueAnswers(std::initializer_list<bool> answers);

  std::vector<Line> Lines() const;
  std::vector<Box> Boxes() const;  // the boxes and questions that were shown
  // Every call as one text, in order ("log 5 0 text", "box Error text", "panel.show text", ...).
  std::vector<std::string> Calls() const;
  int Pumps() const;

 protected:
  void PresentLine(std::string_view text, int kind, bool popup) override;
  bool PresentBox(std::string_view text, std::string_view caption, BoxIcon icon, bool question) override;

 private:
  void Note(std::string call);

  mutable std::mutex mutex_;  // workers log too
  std::vector<Line> lines_;
  std::vector<Box> boxes_;
  std::vector<std::string> calls_;
  std::deque<bool> answers_;
  bool panelShown_ = false;
  int pumps_ = 0;
};
